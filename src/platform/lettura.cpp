#include "platform/lettura.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.hpp"

namespace velmasta::fs {

Esito<FileLettura> FileLettura::apri(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; it changes nothing for the
  // regular files that pass the test below. A final link is not followed: a file that is a
  // link could show the model anything on the disk.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errore(errore_os(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return errore(errore_os(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return errore(errore_os(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  return FileLettura(fd, static_cast<std::uint64_t>(st.st_size));
}

FileLettura::FileLettura(FileLettura&& altro) noexcept
    : fd_(std::exchange(altro.fd_, -1)), dimensione_(altro.dimensione_) {}

FileLettura& FileLettura::operator=(FileLettura&& altro) noexcept {
  if (this != &altro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(altro.fd_, -1);
    dimensione_ = altro.dimensione_;
  }
  return *this;
}

FileLettura::~FileLettura() {
  if (fd_ >= 0) ::close(fd_);
}

Esito<std::size_t> FileLettura::leggi_a(std::uint64_t posizione, void* dest, std::size_t n) {
  if (fd_ < 0) return errore(errore_os(EBADF));
  auto* p = static_cast<char*>(dest);
  std::size_t letti = 0;
  while (letti < n) {
    ssize_t r = ::pread(fd_, p + letti, n - letti, static_cast<off_t>(posizione + letti));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errore(errore_os(errno));
    }
    if (r == 0) break;
    letti += static_cast<std::size_t>(r);
  }
  return letti;
}

Esito<std::string> FileLettura::leggi_inizio(std::size_t massimo) {
  std::string out(massimo, '\0');
  auto n = leggi_a(0, out.data(), massimo);
  if (!n) return errore(n.error());
  out.resize(*n);
  return out;
}

Esito<std::string> FileLettura::leggi_tutto() {
  std::string out;
  out.resize(static_cast<std::size_t>(dimensione_));
  auto n = leggi_a(0, out.data(), out.size());
  if (!n) return errore(n.error());
  out.resize(*n);
  // The file may have grown since it was opened.
  char buf[65536];
  for (;;) {
    auto altri = leggi_a(out.size(), buf, sizeof buf);
    if (!altri) return errore(altri.error());
    if (*altri == 0) break;
    out.append(buf, *altri);
  }
  return out;
}

void FileLettura::cedi_descrittore() { fd_ = -1; }

}  // namespace velmasta::fs
