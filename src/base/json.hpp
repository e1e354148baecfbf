#pragma once

// Strict JSON reading and exact writing, shared by every record of the program.
//
// Reading rules: one value followed by nothing but white space, valid UTF-8, no byte-order
// mark, no key given twice in an object. Records are read member by member in document
// order: unknown keys are skipped, a member of the wrong type fails at that member, and once
// all members are read the first missing required key in declaration order is reported.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"

namespace velmasta::json {

using Valore = nlohmann::ordered_json;

// No record of the program nests more than a few levels. A value nested deeper than this many
// arrays and objects is refused: the JSON library builds and copies values recursively, and a
// damaged file nested far deeper could exhaust the stack.
inline constexpr std::size_t PROFONDITA_MASSIMA = 512;

Esito<Valore> analizza(std::string_view testo);

// Stored files: two-space indent, no final newline. Replies and journal lines: compact.
// Bytes that are not UTF-8 never throw: they are written as U+FFFD.
std::string scrivi_bello(const Valore& v);
std::string scrivi_compatto(const Valore& v);

// Appends the string literal of `testo` exactly as both writers above write it, without
// building a value: for lists of hundreds of thousands of records.
void aggiungi_testo(std::string& out, std::string_view testo);

// serde-style description of a value, for error texts: "null", "a string", "integer `5`"...
std::string descrivi(const Valore& v);

// "invalid type: {found}, expected {expected}"
std::string tipo_errato(const Valore& trovato, std::string_view atteso);

// Readers of single values; `atteso` names the expected kind in error texts.
Esito<std::string> come_testo(const Valore& v);
Esito<bool> come_bool(const Valore& v);
Esito<std::uint64_t> come_u64(const Valore& v);
Esito<std::uint32_t> come_u32(const Valore& v);
Esito<std::vector<std::string>> come_lista_testi(const Valore& v);

using LettoreCampo = std::function<Esito<void>(const Valore&)>;

struct Campo {
  std::string_view chiave;
  LettoreCampo leggi;
  bool richiesto = true;
};

// Reads the members of an object into the fields; `record` names it in the error for a value
// that is not an object ("struct PianoVelmasto").
Esito<void> leggi_oggetto(const Valore& v, std::string_view record,
                          std::initializer_list<Campo> campi);

// Field readers that store into a destination.
LettoreCampo in(std::string& out);
LettoreCampo in(bool& out);
LettoreCampo in(std::uint64_t& out);
LettoreCampo in(std::uint32_t& out);
LettoreCampo in(std::vector<std::string>& out);
// `null` and a missing key both mean absent.
LettoreCampo in(std::optional<std::uint64_t>& out);

template <class T>
LettoreCampo in_lista(std::vector<T>& out, std::function<Esito<T>(const Valore&)> leggi) {
  return [&out, leggi = std::move(leggi)](const Valore& v) -> Esito<void> {
    if (!v.is_array()) return errore(tipo_errato(v, "a sequence"));
    std::vector<T> lista;
    lista.reserve(v.size());
    for (const auto& e : v) {
      auto r = leggi(e);
      if (!r) return errore(r.error());
      lista.push_back(std::move(*r));
    }
    out = std::move(lista);
    return {};
  };
}

// The member `chiave` of a command's argument object, or null when it is missing (also when
// the arguments are not an object).
const Valore* membro(const Valore& argomenti, std::string_view chiave);

// "invalid args `{chiave}` for command `{comando}`: {motivo}", the shell's text for an argument
// that cannot be read.
std::string argomento_non_valido(std::string_view comando, std::string_view chiave,
                                 std::string_view motivo);

// A command's argument read with `leggi`. A missing member gives the reason
// "command {comando} missing required key {chiave}", a member of the wrong kind the reader's.
template <class T, class Lettore>
Esito<T> argomento(const Valore& argomenti, std::string_view comando, std::string_view chiave,
                   const Lettore& leggi) {
  const Valore* v = membro(argomenti, chiave);
  if (v == nullptr) {
    return errore(argomento_non_valido(
        comando, chiave,
        "command " + std::string(comando) + " missing required key " + std::string(chiave)));
  }
  Esito<T> letto = leggi(*v);
  if (!letto) return errore(argomento_non_valido(comando, chiave, letto.error()));
  return letto;
}

// Parses text and reads it with `leggi`.
template <class T>
Esito<T> leggi_testo(std::string_view testo, const std::function<Esito<T>(const Valore&)>& leggi) {
  auto v = analizza(testo);
  if (!v) return errore(v.error());
  return leggi(*v);
}

}  // namespace velmasta::json
