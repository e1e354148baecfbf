#include "search/lettore_indice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/json.hpp"
#include "search/parallelo.hpp"

namespace velmasta::search {

namespace {

// A number as the record reader sees it: an unsigned 64-bit integer (a negative zero
// included), or some other valid number.
struct Numero {
  bool intero_senza_segno = false;
  std::uint64_t valore = 0;
};

constexpr std::uint64_t UNI = 0x0101010101010101ull;
constexpr std::uint64_t ALTI = 0x8080808080808080ull;

// True when one of the eight bytes is a quote, a backslash, a control character or not ASCII.
bool ha_speciale(std::uint64_t w) {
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

class Lettore {
 public:
  Lettore(const char* da, const char* fine) : p_(da), fine_(fine) {}

  // After the opening bracket and its white space: the position of the first record, or
  // none when the text is an empty array (`vuoto`) or does not open one.
  const char* apertura(bool& vuoto) {
    vuoto = false;
    spazi();
    if (!prendi('[')) return nullptr;
    spazi();
    if (prendi(']')) {
      spazi();
      vuoto = p_ == fine_;
      return nullptr;
    }
    return p_;
  }

  // Records from here up to `confine`, the first record of the next part; the last part
  // goes on to the closing bracket and the end of the text.
  bool tratto(SegmentoIndice& segmento, const char* confine, bool ultimo) {
    for (;;) {
      if (!record(segmento)) return false;
      spazi();
      if (ultimo && prendi(']')) {
        spazi();
        return p_ == fine_;
      }
      if (!prendi(',')) return false;
      spazi();
      if (!ultimo && p_ >= confine) return p_ == confine;
    }
  }

 private:
  void spazi() {
    while (p_ < fine_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool prendi(char c) {
    if (p_ < fine_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  char guarda() const { return p_ < fine_ ? *p_ : '\0'; }

  // The bytes of one UTF-8 character that is not ASCII, as the standard's well-formed table
  // has them (no overlong forms, no surrogates, nothing above U+10FFFF).
  bool carattere_utf8() {
    auto b = [&](std::ptrdiff_t i) {
      return p_ + i < fine_ ? static_cast<unsigned char>(p_[i]) : 0u;
    };
    auto seguito = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) {
      return b(i) >= lo && b(i) <= hi;
    };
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

  bool quattro_esadecimali(std::uint32_t& out) {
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
  bool sequenza(std::string& out) {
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

  // A string at the current quote. Its value stays in the text when it has no escape, else
  // it is built in `appoggio`, runs of plain bytes at a time.
  bool stringa(std::string_view& valore, std::string& appoggio) {
    if (!prendi('"')) return false;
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
        if (!carattere_utf8()) return false;
      } else {
        ++p_;
      }
    }
  }

  bool cifre() {
    if (p_ >= fine_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < fine_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return true;
  }

  // A number of the JSON grammar. Integers that do not fit 64 bits, fractions and exponents
  // are floating point, refused when they overflow to infinity.
  bool numero(Numero& out) {
    const char* inizio = p_;
    bool negativo = prendi('-');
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
      const char* c = inizio + (negativo ? 1 : 0);
      std::uint64_t v = 0;
      bool trabocca = false;
      for (; c < fine_intero; ++c) {
        auto d = static_cast<std::uint64_t>(*c - '0');
        if (v > (UINT64_MAX - d) / 10) trabocca = true;
        v = v * 10 + d;
      }
      if (!trabocca && (!negativo || v == 0)) {
        out = {true, 0};
        out.valore = v;
        return true;
      }
      // A negative integer that fits 64 bits is an integer of its own kind.
      if (!trabocca && v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        out = {};
        return true;
      }
    }
    std::string token(inizio, p_);
    out = {};
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }

  bool letterale(std::string_view parola) {
    if (static_cast<std::size_t>(fine_ - p_) < parola.size() ||
        std::string_view(p_, parola.size()) != parola) {
      return false;
    }
    p_ += parola.size();
    return true;
  }

  // A value that is not one of the record's members: checked all through, then forgotten.
  bool salta_valore() {
    struct Livello {
      bool oggetto;
      std::unordered_set<std::string> chiavi;
    };
    std::vector<Livello> pila;
    // The value is a member of a record inside the index's array: two levels already open.
    auto troppo_profondo = [&] { return 2 + pila.size() >= json::PROFONDITA_MASSIMA; };
    auto chiave = [&]() {
      std::string_view k;
      if (!stringa(k, appoggio_chiave_)) return false;
      if (!pila.back().chiavi.emplace(k).second) return false;
      spazi();
      if (!prendi(':')) return false;
      spazi();
      return true;
    };
    for (;;) {
      // One value starts here.
      switch (guarda()) {
        case '{':
          if (troppo_profondo()) return false;
          ++p_;
          spazi();
          pila.push_back({true, {}});
          if (!prendi('}')) {
            if (!chiave()) return false;
            continue;
          }
          pila.pop_back();
          break;
        case '[':
          if (troppo_profondo()) return false;
          ++p_;
          spazi();
          pila.push_back({false, {}});
          if (!prendi(']')) continue;
          pila.pop_back();
          break;
        case '"': {
          std::string_view s;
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
        if (pila.empty()) return true;
        spazi();
        char fine = pila.back().oggetto ? '}' : ']';
        if (prendi(fine)) {
          pila.pop_back();
          continue;
        }
        if (!prendi(',')) return false;
        spazi();
        if (pila.back().oggetto && !chiave()) return false;
        break;
      }
    }
  }

  bool intero(std::uint64_t& out) {
    Numero n;
    if (!numero(n) || !n.intero_senza_segno) return false;
    out = n.valore;
    return true;
  }

  // The key at the current quote: the index of a member of the record, or -1 for another
  // key (left in `k`), or -2 for a malformed string. Keys as the program writes them are
  // recognised without reading them as strings.
  int chiave_del_record(std::string_view& k) {
    static constexpr std::array<std::string_view, 5> CHIAVI = {
        "\"path\"", "\"name\"", "\"extension\"", "\"size\"", "\"modified\""};
    for (std::size_t i = 0; i < CHIAVI.size(); ++i) {
      const auto& c = CHIAVI[i];
      if (static_cast<std::size_t>(fine_ - p_) >= c.size() &&
          std::memcmp(p_, c.data(), c.size()) == 0) {
        p_ += c.size();
        return static_cast<int>(i);
      }
    }
    if (!stringa(k, appoggio_chiave_)) return -2;
    for (std::size_t i = 0; i < CHIAVI.size(); ++i) {
      if (k == CHIAVI[i].substr(1, CHIAVI[i].size() - 2)) return static_cast<int>(i);
    }
    return -1;
  }

  bool record(SegmentoIndice& indice) {
    if (!prendi('{')) return false;
    spazi();
    std::string_view campo[3];  // path, name, extension
    bool visto[5] = {};
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modified;
    altre_chiavi_.clear();
    if (!prendi('}')) {
      for (;;) {
        std::string_view k;
        int i = chiave_del_record(k);
        if (i == -2) return false;
        spazi();
        if (!prendi(':')) return false;
        spazi();
        if (i < 0) {
          if (std::find(altre_chiavi_.begin(), altre_chiavi_.end(), k) != altre_chiavi_.end()) {
            return false;
          }
          altre_chiavi_.emplace_back(k);
          if (!salta_valore()) return false;
        } else {
          if (visto[i]) return false;
          visto[i] = true;
          if (i < 3) {
            if (!stringa(campo[i], appoggio_[i])) return false;
          } else if (i == 3) {
            if (!intero(size)) return false;
          } else if (!letterale("null")) {
            std::uint64_t m;
            if (!intero(m)) return false;
            modified = m;
          }
        }
        spazi();
        if (prendi('}')) break;
        if (!prendi(',')) return false;
        spazi();
      }
    }
    for (int i = 0; i < 4; ++i) {
      if (!visto[i]) return false;
    }
    return indice.aggiungi(campo[0], campo[1], campo[2], size, modified);
  }

  const char* p_;
  const char* fine_;
  std::string appoggio_[3];
  std::string appoggio_chiave_;
  std::vector<std::string> altre_chiavi_;
};

// Where the text is cut for reading in parallel: just after "}," where that is followed by
// "{", past each equal share of the text. A cut that falls inside a string is caught when the
// part before it does not end exactly there.
std::vector<const char*> tagli(std::string_view testo, const char* primo, std::size_t parti) {
  std::vector<const char*> out{primo};
  const char* fine = testo.data() + testo.size();
  for (std::size_t k = 1; k < parti; ++k) {
    const char* da = std::max(out.back() + 1, testo.data() + testo.size() / parti * k);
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

std::optional<IndiceRicerca> in_parti(std::string_view testo, const std::vector<const char*>& t) {
  const char* fine = testo.data() + testo.size();
  std::vector<SegmentoIndice> segmenti(t.size());
  std::vector<char> riuscito(t.size(), 0);
  auto leggi = [&](std::size_t k) {
    bool ultimo = k + 1 == t.size();
    const char* confine = ultimo ? fine : t[k + 1];
    auto byte = static_cast<std::size_t>(confine - t[k]);
    segmenti[k].riserva(byte / 150, byte / 2);
    riuscito[k] = Lettore(t[k], fine).tratto(segmenti[k], confine, ultimo);
  };
  in_parallelo(t.size(), leggi);
  if (std::find(riuscito.begin(), riuscito.end(), 0) != riuscito.end()) return std::nullopt;
  return IndiceRicerca(std::move(segmenti));
}

// Below this a file is read by one thread.
constexpr std::size_t BYTE_PER_PARTE = 4 << 20;

}  // namespace

std::optional<IndiceRicerca> leggi_indice_compatto(std::string_view testo) {
  bool vuoto = false;
  const char* primo = Lettore(testo.data(), testo.data() + testo.size()).apertura(vuoto);
  if (primo == nullptr) {
    if (vuoto) return IndiceRicerca{};
    return std::nullopt;
  }
  std::size_t parti = fili_per(testo.size() / BYTE_PER_PARTE);
  auto t = tagli(testo, primo, parti);
  if (t.size() > 1) {
    if (auto indice = in_parti(testo, t)) return indice;
  }
  // One part, or a cut that was not between two records: the whole text in one pass, which
  // also decides whether the text is valid.
  return in_parti(testo, {primo});
}

}  // namespace velmasta::search
