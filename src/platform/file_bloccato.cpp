#include "platform/file_bloccato.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.hpp"

namespace velmasta::fs {

namespace {

std::unexpected<ErroreApertura> fallita(int numero) {
  return std::unexpected<ErroreApertura>(ErroreApertura{errore_os(numero), numero == EWOULDBLOCK});
}

int prendi_blocco(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// 0 when the name still leads to the open file, else the reason to open it again.
int stesso_file(int fd, const std::filesystem::path& file, struct stat& aperto) {
  struct stat nome {};
  if (::fstat(fd, &aperto) != 0) return errno;
  if (::lstat(file.c_str(), &nome) != 0) return errno;
  return nome.st_dev == aperto.st_dev && nome.st_ino == aperto.st_ino ? 0 : ESTALE;
}

}  // namespace

std::expected<FileBloccato, ErroreApertura> FileBloccato::apri(const std::filesystem::path& file,
                                                               bool crea) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that carries the name.
  const int modo = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (crea ? O_CREAT : 0);
  int motivo = ESTALE;
  for (int tentativo = 0; tentativo < 16 && motivo == ESTALE; ++tentativo) {
    int fd = ::open(file.c_str(), modo, 0644);
    if (fd < 0) return fallita(errno);
    struct stat st {};
    motivo = prendi_blocco(fd);
    if (motivo == 0) motivo = stesso_file(fd, file, st);
    if (motivo == 0 && !S_ISREG(st.st_mode)) motivo = EINVAL;
    if (motivo == 0) return FileBloccato(fd, file, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    // A name that vanished after the open may come back as a new file only when creating.
    if (motivo == ENOENT && crea) motivo = ESTALE;
  }
  return fallita(motivo);
}

FileBloccato::FileBloccato(FileBloccato&& altro) noexcept
    : fd_(std::exchange(altro.fd_, -1)),
      percorso_(std::move(altro.percorso_)),
      fine_(altro.fine_) {}

FileBloccato& FileBloccato::operator=(FileBloccato&& altro) noexcept {
  if (this != &altro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(altro.fd_, -1);
    percorso_ = std::move(altro.percorso_);
    fine_ = altro.fine_;
  }
  return *this;
}

FileBloccato::~FileBloccato() {
  if (fd_ >= 0) ::close(fd_);
}

Esito<std::string> FileBloccato::leggi_tutto() const {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore(errore_os(errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Esito<void> FileBloccato::aggiungi(std::string_view byte) {
  while (!byte.empty()) {
    ssize_t n = ::pwrite(fd_, byte.data(), byte.size(), static_cast<off_t>(fine_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore(errore_os(errno));
    }
    if (n == 0) return errore(errore_os(EIO));
    fine_ += static_cast<std::uint64_t>(n);
    byte.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Esito<void> FileBloccato::tronca(std::uint64_t lunghezza) {
  while (::ftruncate(fd_, static_cast<off_t>(lunghezza)) != 0) {
    if (errno != EINTR) return errore(errore_os(errno));
  }
  fine_ = lunghezza;
  return {};
}

void FileBloccato::elimina() {
  if (::unlink(percorso_.c_str()) == 0) return;
  (void)tronca(0);
}

}  // namespace velmasta::fs
