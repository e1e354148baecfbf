#pragma once

// How a destination that the model chose by content is matched to the folders of the
// structure, and how it is written when it is a new folder.

#include <string>
#include <string_view>
#include <vector>

namespace velmasta::organizer {

// Pieces between "/" and "\" separators, empty pieces dropped.
std::vector<std::string_view> dividi_componenti(std::string_view percorso);

// Trimmed, lower-cased, Italian accents on vowels dropped, "\" as "/", blanks collapsed and
// empty pieces dropped: "  Università\Corsi  " -> "universita/corsi".
std::string chiave_cartella(std::string_view testo);

// The name of a new folder: trimmed, "\" as "/", each piece trimmed, empty pieces dropped;
// case, accents and blanks inside a piece stay as written.
std::string nome_cartella_nuova(std::string_view destinazione);

}  // namespace velmasta::organizer
