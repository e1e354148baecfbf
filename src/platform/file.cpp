#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/unicode.hpp"

namespace velmasta::fs {

std::string errore_os(int numero) {
  return std::string(std::strerror(numero)) + " (os error " + std::to_string(numero) + ")";
}

std::string testo_percorso(const stdfs::path& p) {
  const std::string& s = p.native();
  return unicode::utf8_valido(s) ? s : unicode::da_byte_lossy(s);
}

namespace {

class Descrittore {
 public:
  explicit Descrittore(int fd) : fd_(fd) {}
  Descrittore(const Descrittore&) = delete;
  Descrittore& operator=(const Descrittore&) = delete;
  ~Descrittore() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int rilascia() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Esito<std::string> leggi_tutto(const stdfs::path& file) {
  Descrittore fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errore(errore_os(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errore(errore_os(errno));
  if (S_ISDIR(st.st_mode)) return errore(errore_os(EISDIR));
  std::string out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore(errore_os(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Esito<void> scrivi_tutto(int fd, std::string_view byte) {
  while (!byte.empty()) {
    ssize_t n = ::write(fd, byte.data(), byte.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore(errore_os(errno));
    }
    byte.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Esito<std::optional<std::string>> leggi_se_presente(const stdfs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::optional<std::string>{};
  auto byte = leggi_tutto(file);
  if (!byte) return errore(byte.error());
  return std::optional<std::string>(std::move(*byte));
}

Esito<std::optional<std::string>> leggi_testo_se_presente(const stdfs::path& file) {
  auto byte = leggi_se_presente(file);
  if (!byte || !*byte) return byte;
  if (!unicode::utf8_valido(**byte)) return errore("stream did not contain valid UTF-8");
  return byte;
}

Esito<void> crea_cartelle(const stdfs::path& cartella) {
  std::error_code ec;
  stdfs::create_directories(cartella, ec);
  if (ec) return errore(errore_os(ec.value()));
  return {};
}

Esito<void> sincronizza_cartella(const stdfs::path& cartella) {
  Descrittore fd(
      ::open(cartella.empty() ? "." : cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errore(errore_os(errno));
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errore(errore_os(errno));
  return {};
}

Esito<void> scrivi_store(const stdfs::path& file, std::string_view byte) {
  stdfs::path temporaneo = file;
  temporaneo += ".tmp";
  return scrivi_store(file, temporaneo, byte);
}

Esito<void> scrivi_store(const stdfs::path& file, const stdfs::path& temporaneo,
                         std::string_view byte) {
  stdfs::path cartella = file.parent_path();
  if (!cartella.empty()) {
    if (auto r = crea_cartelle(cartella); !r) return r;
  }
  Descrittore fd(::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return errore(errore_os(errno));
  auto fallito = [&](std::string testo) -> Esito<void> {
    ::close(fd.rilascia());
    ::unlink(temporaneo.c_str());
    return errore(std::move(testo));
  };
  if (auto r = scrivi_tutto(fd.get(), byte); !r) return fallito(r.error());
  if (::fsync(fd.get()) != 0) return fallito(errore_os(errno));
  if (::close(fd.rilascia()) != 0) return fallito(errore_os(errno));
  if (::rename(temporaneo.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(temporaneo.c_str());
    return errore(errore_os(e));
  }
  return sincronizza_cartella(cartella);
}

}  // namespace velmasta::fs
