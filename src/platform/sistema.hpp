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

// `componenti` is the lower-cased component list of a path (percorsi::filtra_per_appartenenza).
// On Linux: the system trees under "/" (unless at or under /run/media or the user's home) and
// any hidden component, the analogue of per-user application data.
bool protetto_dalla_piattaforma(const std::vector<std::string>& componenti);

}  // namespace velmasta::sistema
