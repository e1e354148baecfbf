/*
 * Parses text through the nlohmann library's SAX interface into an ordered JSON value. Costruttore
 * adds the depth limit and the repeated-key check, after analizza has refused a byte-order mark
 * and NUL bytes. The writers dump with the library, and aggiungi_testo writes strings in the same
 * form by hand. The readers turn values into plain types or fill a record's fields through
 * LettoreCampo closures, and their error texts follow serde's wording.
 */
#include "base/json.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode.hpp"

namespace velmasta::json {

namespace {

std::string senza_prefisso(std::string what) {
  // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
  if (!what.empty() && what.front() == '[') {
    auto fine = what.find("] ");
    if (fine != std::string::npos) return what.substr(fine + 2);
  }
  return what;
}

// Unsigned values are read as uint64, so numbers above INT64_MAX print correctly.
std::string intero_testo(const Valore& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  return std::to_string(v.get<std::int64_t>());
}

using Membri = Valore::object_t::Container;

// The first key, in document order, that an object gives a second time. Sorting rather than
// hashing keeps the cost bounded whatever keys a hostile text chooses.
std::optional<std::string> chiave_doppia(const Membri& membri) {
  // Up to 16 members, each key is compared with all keys before it, so the first member that
  // repeats an earlier key is found directly.
  constexpr std::size_t POCHI = 16;
  if (membri.size() <= POCHI) {
    for (std::size_t i = 1; i < membri.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (membri[i].first == membri[j].first) return membri[i].first;
      }
    }
    return std::nullopt;
  }
  // Larger objects sort member indices by key. stable_sort keeps equal keys in index order, so the
  // later index of each equal pair is a repeat, and the smallest such index is the first repeat in
  // the document. Example: keys x, y, y, x give repeats at 2 and 3, so "y" is reported.
  std::vector<std::size_t> ordine(membri.size());
  std::iota(ordine.begin(), ordine.end(), 0);
  std::stable_sort(ordine.begin(), ordine.end(),
                   [&](std::size_t a, std::size_t b) { return membri[a].first < membri[b].first; });
  std::optional<std::size_t> seconda;
  for (std::size_t i = 1; i < ordine.size(); ++i) {
    if (membri[ordine[i]].first == membri[ordine[i - 1]].first &&
        (!seconda || ordine[i] < *seconda)) {
      seconda = ordine[i];
    }
  }
  if (!seconda) return std::nullopt;
  return membri[*seconda].first;
}

// Builds the value from the parser's events. Members are appended to their object as they
// come: the ordered object's own insertion looks for the key first, which made reading an
// object of n keys cost n squared. Duplicates are looked for when the object closes.
class Costruttore {
 public:
  explicit Costruttore(Valore& radice) : radice_(radice) {}

  const std::string& errore() const { return errore_; }

  bool null() { return metti(nullptr); }
  bool boolean(bool b) { return metti(b); }
  bool number_integer(Valore::number_integer_t n) { return metti(n); }
  bool number_unsigned(Valore::number_unsigned_t n) { return metti(n); }
  bool number_float(Valore::number_float_t x, const Valore::string_t&) { return metti(x); }
  bool string(Valore::string_t& s) { return metti(std::move(s)); }
  bool binary(Valore::binary_t& b) { return metti(Valore::binary(std::move(b))); }
  bool start_object(std::size_t) { return apri(Valore::object()); }
  bool start_array(std::size_t) { return apri(Valore::array()); }
  bool end_array() {
    pila_.pop_back();
    return true;
  }
  // The member is appended with a null value, and membro_ points at that value so that posa fills
  // it next. Nothing else is appended to this object before that value is placed, so the pointer
  // stays valid.
  bool key(Valore::string_t& chiave) {
    auto& membri = static_cast<Membri&>(pila_.back()->get_ref<Valore::object_t&>());
    membri.emplace_back(std::move(chiave), nullptr);
    membro_ = &membri.back().second;
    return true;
  }
  bool end_object() {
    // Repeats are sought only once the object is complete, so a repeated key fails at the object's
    // closing brace.
    if (auto doppia = chiave_doppia(pila_.back()->get_ref<const Valore::object_t&>())) {
      errore_ = "duplicate field `" + *doppia + "`";
      return false;
    }
    pila_.pop_back();
    return true;
  }
  // Returning false makes sax_parse stop and return false, and analizza then reads errore_.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    errore_ = senza_prefisso(e.what());
    return false;
  }

 private:
  // Places a value where the parser stands and gives the place it took.
  Valore& posa(Valore v) {
    // Pointers in pila_ stay valid because only the innermost open container grows.
    if (pila_.empty()) {
      radice_ = std::move(v);
      return radice_;
    }
    Valore& cima = *pila_.back();
    if (cima.is_array()) {
      auto& elementi = cima.get_ref<Valore::array_t&>();
      elementi.push_back(std::move(v));
      return elementi.back();
    }
    *membro_ = std::move(v);
    return *membro_;
  }

  bool metti(Valore v) {
    posa(std::move(v));
    return true;
  }

  bool apri(Valore contenitore) {
    // With PROFONDITA_MASSIMA containers already open, opening one more is refused.
    if (pila_.size() >= PROFONDITA_MASSIMA) {
      errore_ =
          "parse error: nesting deeper than " + std::to_string(PROFONDITA_MASSIMA) + " levels";
      return false;
    }
    pila_.push_back(&posa(std::move(contenitore)));
    return true;
  }

  Valore& radice_;
  std::vector<Valore*> pila_;  // the open arrays and objects, innermost last
  Valore* membro_ = nullptr;   // the value of the member whose key came last
  std::string errore_;
};

}  // namespace

Esito<Valore> analizza(std::string_view testo) {
  if (testo.size() >= 3 && static_cast<unsigned char>(testo[0]) == 0xEF &&
      static_cast<unsigned char>(testo[1]) == 0xBB &&
      static_cast<unsigned char>(testo[2]) == 0xBF) {
    return errore("expected value at line 1 column 1 (byte order mark)");
  }
  // The parser takes a NUL byte for the end of the input and would ignore what follows it; a
  // NUL is never valid JSON text (inside a string it must be escaped).
  if (auto nul = testo.find('\0'); nul != std::string_view::npos) {
    return errore("parse error at byte " + std::to_string(nul + 1) + ": NUL byte in the text");
  }
  Valore v;
  Costruttore costruttore(v);
  try {
    // The fifth argument, true, demands nothing but white space after the value. The sixth, false,
    // makes comments parse errors.
    if (!Valore::sax_parse(testo.begin(), testo.end(), &costruttore,
                           nlohmann::json::input_format_t::json, true, false)) {
      return errore(costruttore.errore());
    }
  } catch (const nlohmann::json::exception& e) {
    // Library exceptions become error texts with the same prefix removed.
    return errore(senza_prefisso(e.what()));
  }
  return v;
}

std::string scrivi_bello(const Valore& v) {
  // Indent 2, non-ASCII written as UTF-8 rather than escaped, and invalid bytes replaced with
  // U+FFFD.
  return v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string scrivi_compatto(const Valore& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void aggiungi_testo(std::string& out, std::string_view testo) {
  // The library's own replacement of bytes that are not UTF-8 is the rule; such text is rare.
  if (!unicode::utf8_valido(testo)) {
    out += scrivi_compatto(Valore(std::string(testo)));
    return;
  }
  static constexpr char CIFRE[] = "0123456789abcdef";
  out += '"';
  std::size_t inizio = 0;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    auto c = static_cast<unsigned char>(testo[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(testo.substr(inizio, i - inizio));
    inizio = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += CIFRE[c >> 4];
        out += CIFRE[c & 15];
    }
  }
  out.append(testo.substr(inizio));
  out += '"';
}

std::string descrivi(const Valore& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + intero_testo(v) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + scrivi_compatto(v);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string tipo_errato(const Valore& trovato, std::string_view atteso) {
  return "invalid type: " + descrivi(trovato) + ", expected " + std::string(atteso);
}

Esito<std::string> come_testo(const Valore& v) {
  if (!v.is_string()) return errore(tipo_errato(v, "a string"));
  return v.get<std::string>();
}

Esito<bool> come_bool(const Valore& v) {
  if (!v.is_boolean()) return errore(tipo_errato(v, "a boolean"));
  return v.get<bool>();
}

Esito<std::uint64_t> come_u64(const Valore& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // "-0" is read as a signed zero.
  if (v.is_number_integer() && v.get<std::int64_t>() == 0) return 0;
  // is_number_integer also holds for unsigned values, but those have already returned, so only
  // negatives reach here. Example: -5 gives "invalid value: integer `-5`, expected u64", and 1.5
  // gives "invalid type: floating point `1.5`, expected u64".
  if (v.is_number_integer()) {
    return errore("invalid value: integer `" + intero_testo(v) + "`, expected u64");
  }
  return errore(tipo_errato(v, "u64"));
}

Esito<std::uint32_t> come_u32(const Valore& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFull) {
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer() && v.get<std::int64_t>() == 0) return 0;
  // Unsigned values above 0xFFFFFFFF also land here. Example: 4294967296 gives "invalid value:
  // integer `4294967296`, expected u32".
  if (v.is_number_integer()) {
    return errore("invalid value: integer `" + intero_testo(v) + "`, expected u32");
  }
  return errore(tipo_errato(v, "u32"));
}

Esito<std::vector<std::string>> come_lista_testi(const Valore& v) {
  if (!v.is_array()) return errore(tipo_errato(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto t = come_testo(e);
    if (!t) return errore(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

Esito<void> leggi_oggetto(const Valore& v, std::string_view record,
                          std::initializer_list<Campo> campi) {
  // Members are visited in document order, and each is matched to the first field with its key; a
  // key no field names is skipped. A field reader's error stops the reading at that member. The
  // required-field check runs in declaration order only after every member is read.
  if (!v.is_object()) return errore(tipo_errato(v, record));
  std::vector<bool> visto(campi.size(), false);
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::size_t i = 0;
    for (const Campo& c : campi) {
      if (c.chiave == it.key()) {
        // A second member naming the same field gives this error instead of overwriting the first.
        if (visto[i]) return errore("duplicate field `" + it.key() + "`");
        visto[i] = true;
        auto r = c.leggi(it.value());
        if (!r) return r;
        break;
      }
      ++i;
    }
  }
  std::size_t i = 0;
  for (const Campo& c : campi) {
    if (c.richiesto && !visto[i]) return errore("missing field `" + std::string(c.chiave) + "`");
    ++i;
  }
  return {};
}

namespace {

// out is captured by reference, so the destination must outlive the returned reader; it is written
// only when come succeeds.
template <class T, class F>
LettoreCampo in_con(T& out, F come) {
  return [&out, come](const Valore& v) -> Esito<void> {
    auto r = come(v);
    if (!r) return errore(r.error());
    out = std::move(*r);
    return {};
  };
}

}  // namespace

LettoreCampo in(std::string& out) { return in_con(out, come_testo); }
LettoreCampo in(bool& out) { return in_con(out, come_bool); }
LettoreCampo in(std::uint64_t& out) { return in_con(out, come_u64); }
LettoreCampo in(std::uint32_t& out) { return in_con(out, come_u32); }
LettoreCampo in(std::vector<std::string>& out) { return in_con(out, come_lista_testi); }

LettoreCampo in(std::optional<std::uint64_t>& out) {
  return [&out](const Valore& v) -> Esito<void> {
    // An explicit null clears a value that may already be stored.
    if (v.is_null()) {
      out.reset();
      return {};
    }
    auto r = come_u64(v);
    if (!r) return errore(r.error());
    out = *r;
    return {};
  };
}

// A value that is not an object gives null, just as a missing member does.
const Valore* membro(const Valore& argomenti, std::string_view chiave) {
  if (!argomenti.is_object()) return nullptr;
  auto it = argomenti.find(std::string(chiave));
  return it == argomenti.end() ? nullptr : &*it;
}

// Example: chiave "id", comando "apri", motivo "m" gives "invalid args `id` for command `apri`:
// m".
std::string argomento_non_valido(std::string_view comando, std::string_view chiave,
                                 std::string_view motivo) {
  return "invalid args `" + std::string(chiave) + "` for command `" + std::string(comando) +
         "`: " + std::string(motivo);
}

}  // namespace velmasta::json
