#include "base/json.hpp"

#include <string>
#include <unordered_set>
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

struct TroppoProfondo {};

std::string intero_testo(const Valore& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  return std::to_string(v.get<std::int64_t>());
}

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
  // One set of keys per open object; a key seen twice is refused.
  std::vector<std::unordered_set<std::string>> chiavi;
  std::string doppia;
  auto richiamo = [&](int profondita, Valore::parse_event_t evento, Valore& valore) -> bool {
    switch (evento) {
      case Valore::parse_event_t::object_start:
        if (profondita >= static_cast<int>(PROFONDITA_MASSIMA)) throw TroppoProfondo{};
        chiavi.emplace_back();
        break;
      case Valore::parse_event_t::array_start:
        if (profondita >= static_cast<int>(PROFONDITA_MASSIMA)) throw TroppoProfondo{};
        break;
      case Valore::parse_event_t::object_end:
        if (!chiavi.empty()) chiavi.pop_back();
        break;
      case Valore::parse_event_t::key:
        if (!chiavi.empty() && !chiavi.back().insert(valore.get<std::string>()).second &&
            doppia.empty()) {
          doppia = valore.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Valore v = Valore::parse(testo.begin(), testo.end(), richiamo, true, false);
    if (!doppia.empty()) return errore("duplicate field `" + doppia + "`");
    return v;
  } catch (const nlohmann::json::exception& e) {
    if (!doppia.empty()) return errore("duplicate field `" + doppia + "`");
    return errore(senza_prefisso(e.what()));
  } catch (const TroppoProfondo&) {
    return errore("parse error: nesting deeper than " + std::to_string(PROFONDITA_MASSIMA) +
                  " levels");
  }
}

std::string scrivi_bello(const Valore& v) {
  return v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string scrivi_compatto(const Valore& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  if (!v.is_object()) return errore(tipo_errato(v, record));
  std::vector<bool> visto(campi.size(), false);
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::size_t i = 0;
    for (const Campo& c : campi) {
      if (c.chiave == it.key()) {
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

const Valore* membro(const Valore& argomenti, std::string_view chiave) {
  if (!argomenti.is_object()) return nullptr;
  auto it = argomenti.find(std::string(chiave));
  return it == argomenti.end() ? nullptr : &*it;
}

std::string argomento_non_valido(std::string_view comando, std::string_view chiave,
                                 std::string_view motivo) {
  return "invalid args `" + std::string(chiave) + "` for command `" + std::string(comando) +
         "`: " + std::string(motivo);
}

}  // namespace velmasta::json
