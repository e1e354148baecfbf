#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmasta::unicode {

// Full Unicode lower-case mapping (no locale), as used for every case-blind comparison.
std::string minuscolo(std::string_view utf8);
// The same mapping appended to `destinazione`.
void aggiungi_minuscolo(std::string& destinazione, std::string_view utf8);

// Removes characters with the White_Space property from both ends.
std::string_view rifila(std::string_view utf8);
std::string_view rifila_inizio(std::string_view utf8);
std::string_view rifila_fine(std::string_view utf8);

// The pieces between White_Space characters, empty pieces dropped, in their order.
std::vector<std::string_view> dividi_a_spazi(std::string_view utf8);

// The lines that end in "\n", without it; a last line with no newline (one a crash cut short)
// is left out.
std::vector<std::string_view> righe_intere(std::string_view byte);

// True when the text is one Unicode white-space run or empty.
inline bool vuoto_o_bianco(std::string_view utf8) { return rifila(utf8).empty(); }

bool utf8_valido(std::string_view byte);

// NUL and the other control characters (C0, DEL, C1): a NUL would cut a path short at the
// system call, and none of them belongs in a path the program uses or a name it makes.
bool ha_carattere_di_controllo(std::string_view testo);

// Bytes to UTF-8: every maximal invalid sequence becomes U+FFFD.
std::string da_byte_lossy(std::string_view byte);

// Length of the longest prefix of at most `massimo` bytes that ends on a character boundary
// of valid UTF-8 text.
std::size_t taglio_a_confine(std::string_view utf8, std::size_t massimo);

}  // namespace velmasta::unicode
