/*
 * Scans JSON text in place between two pointers. It checks strings, escapes, UTF-8, numbers,
 * nesting depth and repeated keys without building any value. String reading skips plain runs
 * eight bytes at a time and builds a copy in a caller's buffer only once an escape appears.
 * ChiaviAperte keeps one window of key views for each open object, and apri and chiudi must pair
 * with that object's start and end, as oggetto and salta_valore do. salta_valore walks nested
 * containers with its own stack instead of recursion, and tagli_tra_oggetti picks the cut points
 * that Cursore::tratto reads between.
 */
#include "base/cursore_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velmasta::json {

namespace {

// UNI has 0x01 in every byte and ALTI keeps only each byte's top bit, so UNI times a byte value
// repeats that byte in all eight lanes.
constexpr std::uint64_t UNI = 0x0101010101010101ull;
constexpr std::uint64_t ALTI = 0x8080808080808080ull;

// True when one of the eight bytes is a quote, a backslash, a control character or not ASCII.
bool ha_speciale(std::uint64_t w) {
  // zero(x) sets a lane's top bit where that lane of x is zero, and XOR with the repeated quote or
  // backslash zeroes the matching lanes. The third term flags lanes below 0x20, and the last one
  // flags lanes with the top bit set. A true result only stops the fast skip, because the byte
  // loop in stringa decides each byte.
  auto zero = [](std::uint64_t x) { return (x - UNI) & ~x & ALTI; };
  return (zero(w ^ (UNI * '"')) | zero(w ^ (UNI * '\\')) | ((w - UNI * 0x20) & ~w & ALTI) |
          (w & ALTI)) != 0;
}

int cifra_esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Callers pass at most 0x10FFFF and never a surrogate, because sequenza refuses lone ones and
// combines pairs first. Example: U+00E9 gives 0xC3 0xA9.
void codifica_utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

void ChiaviAperte::apri() { inizi_.push_back(chiavi_.size()); }

// Only the object's first POCHE keys are compared one by one with the keys before them. From the
// seventeenth on, keys are just appended, and chiudi finds their repeats by sorting.
bool ChiaviAperte::aggiungi(std::string_view chiave, bool copia) {
  const std::size_t inizio = inizi_.back();
  if (chiavi_.size() - inizio < POCHE &&
      std::find(chiavi_.begin() + static_cast<std::ptrdiff_t>(inizio), chiavi_.end(), chiave) !=
          chiavi_.end()) {
    return false;
  }
  // A key built in the cursor's buffer would be overwritten by the next string, so the view is
  // moved to a copy kept in copie_.
  if (copia) chiave = copie_.emplace_back(chiave);
  chiavi_.push_back(chiave);
  return true;
}

// This must follow the apri of the same object. It drops that object's keys so that the enclosing
// object's window ends chiavi_ again.
bool ChiaviAperte::chiudi() {
  const auto inizio = chiavi_.begin() + static_cast<std::ptrdiff_t>(inizi_.back());
  inizi_.pop_back();
  bool unica = true;
  if (static_cast<std::size_t>(chiavi_.end() - inizio) > POCHE) {
    std::sort(inizio, chiavi_.end());
    unica = std::adjacent_find(inizio, chiavi_.end()) == chiavi_.end();
  }
  chiavi_.erase(inizio, chiavi_.end());
  // Copies are freed only when no object is open, because key views of outer objects may still
  // point into copie_.
  if (inizi_.empty()) copie_.clear();
  return unica;
}

bool Cursore::letterale(std::string_view parola) {
  if (static_cast<std::size_t>(fine_ - p_) < parola.size() ||
      std::memcmp(p_, parola.data(), parola.size()) != 0) {
    return false;
  }
  p_ += parola.size();
  return true;
}

// The bytes of one UTF-8 character that is not ASCII, as the standard's well-formed table has
// them (no overlong forms, no surrogates, nothing above U+10FFFF).
bool Cursore::carattere_utf8() {
  // b reads 0 past the end, and no range accepts 0, so a cut-off character fails instead of
  // reading beyond fine_.
  auto b = [&](std::ptrdiff_t i) {
    return p_ + i < fine_ ? static_cast<unsigned char>(p_[i]) : 0u;
  };
  auto seguito = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) {
    return b(i) >= lo && b(i) <= hi;
  };
  // n counts continuation bytes, and the lead bytes E0, ED, F0 and F4 narrow the second byte's
  // range. Example: E0 80 80, an overlong form, fails because E0 needs A0..BF next. ED A0 80, a
  // surrogate, fails because ED needs 80..9F. C0, C1, F5 and above leave n at 0.
  unsigned c = b(0);
  int n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
  } else if (c == 0xE0) {
    n = seguito(1, 0xA0, 0xBF) ? 2 : 0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    n = 2;
  } else if (c == 0xED) {
    n = seguito(1, 0x80, 0x9F) ? 2 : 0;
  } else if (c == 0xF0) {
    n = seguito(1, 0x90, 0xBF) ? 3 : 0;
  } else if (c >= 0xF1 && c <= 0xF3) {
    n = 3;
  } else if (c == 0xF4) {
    n = seguito(1, 0x80, 0x8F) ? 3 : 0;
  }
  if (n == 0) return false;
  for (int i = 1; i <= n; ++i) {
    if (!seguito(i, 0x80, 0xBF)) return false;
  }
  p_ += n + 1;
  return true;
}

bool Cursore::quattro_esadecimali(std::uint32_t& out) {
  // The cursor moves only when all four digits are valid, and they are read most significant
  // first. Example: "00e9" gives 0xE9.
  if (fine_ - p_ < 4) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int d = cifra_esadecimale(p_[i]);
    if (d < 0) return false;
    out = out * 16 + static_cast<std::uint32_t>(d);
  }
  p_ += 4;
  return true;
}

// After a backslash.
bool Cursore::sequenza(std::string& out) {
  char c = guarda();
  ++p_;
  switch (c) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  std::uint32_t cp;
  if (!quattro_esadecimali(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t basso;
    if (!prendi('\\') || !prendi('u') || !quattro_esadecimali(basso)) return false;
    if (basso < 0xDC00 || basso > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (basso - 0xDC00);
  }
  codifica_utf8(cp, out);
  return true;
}

bool Cursore::stringa(std::string_view& valore, std::string& appoggio) {
  if (!prendi('"')) return false;
  // Until a backslash is seen, the value is a view into the text. The first backslash clears
  // appoggio, and after that each plain run is appended before every escape and at the closing
  // quote. Example: "a\nb" builds "a", then a newline, then "b".
  const char* inizio = p_;
  const char* corsa = p_;  // the plain bytes not yet copied to `appoggio`
  bool copiato = false;
  for (;;) {
    while (fine_ - p_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p_, 8);
      if (ha_speciale(w)) break;
      p_ += 8;
    }
    // The text ended before the closing quote.
    if (p_ >= fine_) return false;
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      if (copiato) {
        appoggio.append(corsa, p_);
        valore = appoggio;
      } else {
        valore = std::string_view(inizio, static_cast<std::size_t>(p_ - inizio));
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!copiato) appoggio.clear();
      copiato = true;
      appoggio.append(corsa, p_);
      ++p_;
      if (!sequenza(appoggio)) return false;
      corsa = p_;
    } else if (c < 0x20) {
      return false;
    } else if (c >= 0x80) {
      // A multibyte character is checked and passed over whole; it needs no copying step here
      // because corsa still covers it.
      if (!carattere_utf8()) return false;
    } else {
      ++p_;
    }
  }
}

bool Cursore::cifre() {
  if (p_ >= fine_ || *p_ < '0' || *p_ > '9') return false;
  while (p_ < fine_ && *p_ >= '0' && *p_ <= '9') ++p_;
  return true;
}

// A number of the JSON grammar. Integers that do not fit 64 bits, fractions and exponents are
// floating point, refused when they overflow to infinity.
bool Cursore::numero(Numero& out) {
  const char* inizio = p_;
  bool negativo = prendi('-');
  // A leading zero is taken alone, so "01" stops after the 0 and the caller then refuses the 1.
  if (prendi('0')) {
  } else if (!cifre()) {
    return false;
  }
  const char* fine_intero = p_;
  bool virgola = false;
  if (prendi('.')) {
    if (!cifre()) return false;
    virgola = true;
  }
  if (prendi('e') || prendi('E')) {
    if (!prendi('+')) prendi('-');
    if (!cifre()) return false;
    virgola = true;
  }
  if (!virgola) {
    // trabocca marks an integer above 64 bits. Example: 18446744073709551616 overflows, then goes
    // to strtod, which gives a finite double, so it is accepted as some other number.
    const char* c = inizio + (negativo ? 1 : 0);
    std::uint64_t v = 0;
    bool trabocca = false;
    for (; c < fine_intero; ++c) {
      auto d = static_cast<std::uint64_t>(*c - '0');
      if (v > (UINT64_MAX - d) / 10) trabocca = true;
      v = v * 10 + d;
    }
    if (!trabocca && (!negativo || v == 0)) {
      out = {true, v};
      return true;
    }
    // A negative integer that fits 64 bits is an integer of its own kind.
    if (!trabocca && v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      out = {};
      return true;
    }
  }
  // Fractions, exponents and oversized integers are checked by converting the token; only an
  // infinite result, as from 1e400, is refused.
  std::string token(inizio, p_);
  out = {};
  return std::isfinite(std::strtod(token.c_str(), nullptr));
}

bool Cursore::intero(std::uint64_t& out) {
  Numero n;
  if (!numero(n) || !n.intero_senza_segno) return false;
  out = n.valore;
  return true;
}

// The view points into appoggio_chiave_ only when the key held an escape, and that is what tells
// aggiungi to copy it.
bool Cursore::chiave(std::string_view& k) {
  if (!stringa(k, appoggio_chiave_)) return false;
  return chiavi_.aggiungi(k, k.data() == appoggio_chiave_.data());
}

// aperti plus the containers opened inside count against PROFONDITA_MASSIMA, the same limit
// oggetto checks. Every object inside gets its own key window, so a repeated key at any depth
// fails here.
bool Cursore::salta_valore(std::size_t aperti) {
  std::vector<bool> oggetti;  // the open containers inside the value, innermost last
  auto apri = [&](bool oggetto) {
    if (aperti + oggetti.size() >= PROFONDITA_MASSIMA) return false;
    ++p_;
    spazi();
    oggetti.push_back(oggetto);
    if (oggetto) chiavi_.apri();
    return true;
  };
  auto chiave_e_due_punti = [&] {
    std::string_view k;
    return chiave(k) && due_punti();
  };
  for (;;) {
    // One value starts here; a container that opens goes on to its first value, one that
    // closes at once is a whole value.
    bool chiuso = false;
    switch (guarda()) {
      case '{':
        if (!apri(true)) return false;
        chiuso = prendi('}');
        if (chiuso) break;
        if (!chiave_e_due_punti()) return false;
        continue;
      case '[':
        if (!apri(false)) return false;
        chiuso = prendi(']');
        if (chiuso) break;
        continue;
      case '"': {
        std::string_view s;
        // The string is dropped, so reusing appoggio_chiave_ does no harm: chiave has already
        // copied any key built there.
        if (!stringa(s, appoggio_chiave_)) return false;
        break;
      }
      case 't':
        if (!letterale("true")) return false;
        break;
      case 'f':
        if (!letterale("false")) return false;
        break;
      case 'n':
        if (!letterale("null")) return false;
        break;
      default: {
        Numero n;
        if (!numero(n)) return false;
      }
    }
    // After a value: close what ends here, or go on to the next value.
    for (;;) {
      if (chiuso) {
        if (oggetti.back() && !chiavi_.chiudi()) return false;
        oggetti.pop_back();
      }
      // Either the value was a scalar or its outermost container has closed. The cursor stands
      // just after the value's last byte, with no trailing white space taken.
      if (oggetti.empty()) return true;
      spazi();
      chiuso = prendi(oggetti.back() ? '}' : ']');
      if (chiuso) continue;
      if (!prendi(',')) return false;
      spazi();
      if (oggetti.back() && !chiave_e_due_punti()) return false;
      break;
    }
  }
}

// Each member's text runs from its value's first byte to just after its last, with no surrounding
// white space.
bool Cursore::membri_grezzi(std::size_t aperti, std::vector<MembroGrezzo>& out) {
  return oggetto(aperti, [&](std::string_view k) {
    MembroGrezzo m{std::string(k), {}};  // before the value reuses the key's room
    const char* inizio = p_;
    if (!salta_valore(aperti + 1)) return false;
    m.testo = std::string_view(inizio, static_cast<std::size_t>(p_ - inizio));
    out.push_back(std::move(m));
    return true;
  });
}

// Cut k aims at k/parti of the length, always past the previous cut, and moves to the '{' of the
// first "},{" found from there. A separator with white space is not matched, and a share with none
// ends the list early, leaving fewer parts. Example: a length of 1000 with parti 4 searches from
// 250, 500 and 750.
std::vector<const char*> tagli_tra_oggetti(const char* primo, const char* fine, std::size_t parti) {
  std::vector<const char*> out{primo};
  const auto lunghezza = static_cast<std::size_t>(fine - primo);
  for (std::size_t k = 1; k < parti; ++k) {
    const char* da = std::max(out.back() + 1, primo + lunghezza / parti * k);
    if (da >= fine) break;
    const char* trovato = nullptr;
    for (const char* q = da; q + 2 < fine; ++q) {
      if (q[0] == '}' && q[1] == ',' && q[2] == '{') {
        trovato = q + 2;
        break;
      }
    }
    if (trovato == nullptr) break;
    out.push_back(trovato);
  }
  return out;
}

}  // namespace velmasta::json
