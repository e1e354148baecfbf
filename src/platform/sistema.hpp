#pragma once

// Folders that the host platform keeps for itself, beyond the protected names that hold on
// every platform.

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace velmasta::sistema {

// The system's limits in bytes: one name, and a whole path without its terminating NUL.
inline constexpr std::size_t LUNGHEZZA_MASSIMA_NOME = NAME_MAX;
inline constexpr std::size_t LUNGHEZZA_MASSIMA_PERCORSO = PATH_MAX - 1;

// The trees that the platform protects and the folders below them that stay the user's. The
// platform's own are fixed but for the home folder; a test lays its own out in a fixture.
class ZoneProtette {
 public:
  // Absolute paths on disk; one that is relative or the root "/" protects or exempts nothing.
  // The exempted folders keep their order, which is the order of their walks.
  ZoneProtette(const std::vector<std::string>& alberi, const std::vector<std::string>& esenti);

  // On Linux the system trees under "/", exempting "/run/media" and the home folder (HOME, as
  // it reads now); elsewhere nothing.
  static ZoneProtette della_piattaforma();

  // `componenti` as for protetto_dalla_piattaforma: on Linux any hidden component, and any
  // path at or under a tree unless it is at or under an exempted folder.
  bool protegge(const std::vector<std::string>& componenti) const;

  const std::vector<std::string>& esenti() const { return esenti_; }

  // Components of the deepest tree, its root included: a path with at least as many that no
  // tree holds gains none by a further name.
  std::size_t profondita() const { return profondita_; }

 private:
  std::vector<std::vector<std::string>> alberi_;
  std::vector<std::vector<std::string>> componenti_esenti_;
  std::vector<std::string> esenti_;
  std::size_t profondita_ = 0;
};

// `componenti` is the lower-cased component list of a path (percorsi::filtra_per_appartenenza).
// The platform's zones with the home folder that HOME names at the call.
bool protetto_dalla_piattaforma(const std::vector<std::string>& componenti);

}  // namespace velmasta::sistema
