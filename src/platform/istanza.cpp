#include "platform/istanza.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.hpp"

namespace velmasta::istanza {

// Takes the per-user instance lock with a non-blocking flock on a file in the data folder, and
// keeps the descriptor open on success so that the lock lasts until the process ends.
Esito<Blocco> prendi_blocco_istanza(const std::filesystem::path& cartella_dati) {
  if (auto r = fs::crea_cartelle(cartella_dati); !r) return errore(r.error());
  const auto file = cartella_dati / "velmasta.lock";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errore(std::strerror(errno));
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Blocco::preso;
  const int e = errno;
  ::close(fd);
  if (e == EWOULDBLOCK) return Blocco::occupato;
  return errore(std::strerror(e));
}

}  // namespace velmasta::istanza
