#pragma once

// Which folders of a plan the mover accepts under a destination root: plain names only, none
// of them hidden or a system folder, every name and the whole path within the system's limits.
// Plan building and the stores of the structure keep only these, so a folder the mover would
// refuse is never offered to the model again.

#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"

namespace velmasta::organizer {

inline constexpr const char* DESTINAZIONE_NON_SICURA = "destinazione non sicura";

// The folder names below the root that a plan's destination stands for ("." pieces dropped),
// or "destinazione non sicura": "..", a control character, a prefix or root, a hidden or
// system folder, a name longer than the system allows.
Esito<std::vector<std::string>> cartelle_della_destinazione(std::string_view destinazione);

// Whether the root joined with the folders and the file name stays within the system's limits
// on one name and on a whole path.
bool entro_i_limiti(std::string_view radice, const std::vector<std::string>& cartelle,
                    std::string_view nome);

// The plan's folder names that the mover would not refuse as unsafe under that destination
// root, in their order. An empty root checks what does not depend on it.
std::vector<std::string> cartelle_sicure(std::vector<std::string> cartelle,
                                         std::string_view radice);

}  // namespace velmasta::organizer
