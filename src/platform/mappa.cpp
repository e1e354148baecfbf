/*
 * Maps a program file read-only into memory and owns the mapping until it is destroyed or moved
 * from. An empty file yields an object with no mapping and an empty view, because mmap refuses a
 * length of zero.
 */
#include "platform/mappa.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.hpp"

namespace velmasta::fs {

Esito<std::optional<FileMappato>> FileMappato::apri_se_presente(const std::filesystem::path& file) {
  struct stat st {};
  // A stat failure of any kind, not only a missing file, counts as absent.
  if (::stat(file.c_str(), &st) != 0) return std::optional<FileMappato>{};
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errore(errore_os(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
    ::close(fd);
    return errore(errore_os(e));
  }
  auto lunghezza = static_cast<std::size_t>(st.st_size);
  if (lunghezza == 0) {
    ::close(fd);
    return std::optional<FileMappato>(FileMappato(nullptr, 0));
  }
  // MAP_POPULATE reads the pages in at once; the mapping outlives the descriptor, which is closed
  // right after.
  void* p = ::mmap(nullptr, lunghezza, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  // errno is saved before close can change it.
  int e = errno;
  ::close(fd);
  if (p == MAP_FAILED) return errore(errore_os(e));
  return std::optional<FileMappato>(FileMappato(static_cast<const char*>(p), lunghezza));
}

FileMappato::FileMappato(FileMappato&& altro) noexcept
    : dati_(std::exchange(altro.dati_, nullptr)), lunghezza_(std::exchange(altro.lunghezza_, 0)) {}

FileMappato& FileMappato::operator=(FileMappato&& altro) noexcept {
  if (this != &altro) {
    if (dati_ != nullptr) ::munmap(const_cast<char*>(dati_), lunghezza_);
    dati_ = std::exchange(altro.dati_, nullptr);
    lunghezza_ = std::exchange(altro.lunghezza_, 0);
  }
  return *this;
}

FileMappato::~FileMappato() {
  if (dati_ != nullptr) ::munmap(const_cast<char*>(dati_), lunghezza_);
}

}  // namespace velmasta::fs
