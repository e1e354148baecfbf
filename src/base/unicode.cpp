/*
 * UTF-8 text helpers built on ICU: decoding with U8_NEXT, lower-casing with an ASCII and
 * simple-mapping fast path that falls back to ICU's whole-string mapping, trimming and splitting
 * at White_Space, validity checking, lossy repair, cutting at character boundaries and
 * control-character detection. Trimming, splitting and line cutting return views into the input,
 * so their results live only as long as it does. Every decoder tolerates invalid bytes: prossimo
 * returns a negative code point, which bianco treats as non-white.
 */
#include "base/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace velmasta::unicode {

namespace {

// Decodes the code point at `i` of valid UTF-8; advances `i`.
UChar32 prossimo(std::string_view s, std::size_t& i) {
  // U8_NEXT leaves c negative on an ill-formed sequence and still advances past it.
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c;
}

// c >= 0 screens out the error value, so an invalid byte never counts as white space.
bool bianco(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

namespace {

void aggiungi_utf8(UChar32 c, std::string& out) {
  char buf[U8_MAX_LENGTH];
  int32_t n = 0;
  // The unchecked append needs a valid code point; the buffer of U8_MAX_LENGTH fits any.
  U8_APPEND_UNSAFE(buf, n, c);
  out.append(buf, static_cast<std::size_t>(n));
}

// The whole-string mapping of ICU, for the texts the fast path below leaves to it.
std::string minuscolo_icu(std::string_view utf8) {
  // Repairing first lets the UTF-16 conversion run on valid input.
  std::string valido = utf8_valido(utf8) ? std::string(utf8) : da_byte_lossy(utf8);
  UErrorCode err = U_ZERO_ERROR;
  int32_t len16 = 0;
  // The first call only measures, with a null buffer, and leaves an overflow error, hence each
  // reset of err.
  u_strFromUTF8(nullptr, 0, &len16, valido.data(), static_cast<int32_t>(valido.size()), &err);
  err = U_ZERO_ERROR;
  std::vector<UChar> src(static_cast<std::size_t>(len16) + 1);
  u_strFromUTF8(src.data(), len16 + 1, nullptr, valido.data(), static_cast<int32_t>(valido.size()),
                &err);
  if (U_FAILURE(err)) return valido;
  err = U_ZERO_ERROR;
  // The empty locale asks for the language-independent mapping.
  int32_t lenLow = u_strToLower(nullptr, 0, src.data(), len16, "", &err);
  err = U_ZERO_ERROR;
  std::vector<UChar> low(static_cast<std::size_t>(lenLow) + 1);
  u_strToLower(low.data(), lenLow + 1, src.data(), len16, "", &err);
  if (U_FAILURE(err)) return valido;
  err = U_ZERO_ERROR;
  int32_t len8 = 0;
  u_strToUTF8(nullptr, 0, &len8, low.data(), lenLow, &err);
  err = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(len8), '\0');
  u_strToUTF8(out.data(), len8 + 1, nullptr, low.data(), lenLow, &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return valido;
  return out;
}

}  // namespace

void aggiungi_minuscolo(std::string& out, std::string_view utf8) {
  // Code point by code point, ASCII runs without any lookup. With no language given, the full
  // lower-case mapping of a character is its simple one except for U+0130 (two characters)
  // and U+03A3 (final or not by its context): texts holding either, and texts that are not
  // UTF-8, go to ICU's whole-string mapping.
  const std::size_t inizio = out.size();
  // Only a size hint: lower-casing can change a character's byte length.
  out.reserve(inizio + utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t j = i;
    while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
    if (j > i) {
      std::size_t da = out.size();
      out.append(utf8.substr(i, j - i));
      for (char* c = out.data() + da; c != out.data() + out.size(); ++c) {
        // Adding 32 maps A–Z to a–z in ASCII.
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + 32);
      }
      i = j;
      continue;
    }
    UChar32 c = prossimo(utf8, j);
    // Everything appended so far is dropped and ICU maps the whole input, so a result comes wholly
    // from one path; "ΑΣ" takes ICU.
    if (c < 0 || c == 0x130 || c == 0x3A3) {
      out.resize(inizio);
      out += minuscolo_icu(utf8);
      return;
    }
    UChar32 basso = u_tolower(c);
    // Unchanged characters are copied as their original bytes.
    if (basso == c) {
      out.append(utf8.substr(i, j - i));
    } else {
      aggiungi_utf8(basso, out);
    }
    i = j;
  }
}

std::string minuscolo(std::string_view utf8) {
  std::string out;
  aggiungi_minuscolo(out, utf8);
  return out;
}

std::vector<std::string_view> righe_intere(std::string_view byte) {
  std::vector<std::string_view> righe;
  // "a\nb" gives only "a"; a "\r" before the newline stays in the line.
  for (auto a_capo = byte.find('\n'); a_capo != std::string_view::npos; a_capo = byte.find('\n')) {
    righe.push_back(byte.substr(0, a_capo));
    byte.remove_prefix(a_capo + 1);
  }
  return righe;
}

std::string_view rifila_inizio(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    // Stops at the first non-white or invalid character.
    if (!bianco(prossimo(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view rifila_fine(std::string_view s) {
  std::size_t fine = s.size();
  while (fine > 0) {
    std::size_t inizio = fine - 1;
    while (inizio > 0 && (static_cast<unsigned char>(s[inizio]) & 0xC0) == 0x80) --inizio;
    std::size_t j = inizio;
    UChar32 c = prossimo(s, j);
    // If that decode does not end exactly at fine, the tail is invalid and trimming stops there; a
    // trailing U+3000 (three bytes) is removed whole.
    if (j != fine || !bianco(c)) break;
    fine = inizio;
  }
  return s.substr(0, fine);
}

std::string_view rifila(std::string_view s) { return rifila_fine(rifila_inizio(s)); }

std::vector<std::string_view> dividi_a_spazi(std::string_view s) {
  std::vector<std::string_view> pezzi;
  std::size_t inizio = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (bianco(prossimo(s, j))) {
      // " a  b " gives "a" and "b": a piece is pushed only when it is non-empty.
      if (i > inizio) pezzi.push_back(s.substr(inizio, i - inizio));
      inizio = j;
    }
    i = j;
  }
  if (s.size() > inizio) pezzi.push_back(s.substr(inizio));
  return pezzi;
}

bool utf8_valido(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (prossimo(s, i) < 0) return false;
  }
  return true;
}

std::string da_byte_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    std::size_t inizio = i;
    // U8_NEXT consumes exactly the maximal ill-formed subpart on error, which is the
    // replacement rule of the Unicode standard.
    if (prossimo(s, i) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(inizio, i - inizio));
    }
  }
  return out;
}

std::size_t taglio_a_confine(std::string_view s, std::size_t massimo) {
  // "aé" (bytes 61 C3 A9) with massimo 2: s[2] is a continuation byte, so n falls back to 1 and
  // the cut keeps "a".
  if (s.size() <= massimo) return s.size();
  std::size_t n = massimo;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool ha_carattere_di_controllo(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 controls U+0080–U+009F are encoded as C2 followed by 80–9F.
    if (c == 0xC2 && i + 1 < s.size()) {
      auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace velmasta::unicode
