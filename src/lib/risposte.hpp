#pragma once

// The replies of the command bodies: compact JSON text, "null" for none, or the error text.

#include <string>
#include <utility>

#include "base/json.hpp"
#include "lib/comandi.hpp"

namespace velmasta::lib {

inline Risposta compatta(const json::Valore& v) { return json::scrivi_compatto(v); }

// A command without a result value.
inline Risposta nulla(const Esito<void>& esito) {
  if (!esito) return errore(esito.error());
  return std::string("null");
}

// A result turned into its JSON form, or its error.
template <class T, class InJson>
Risposta risposta(const Esito<T>& esito, InJson in_json) {
  if (!esito) return errore(esito.error());
  return compatta(in_json(*esito));
}

// A result that is its own JSON value (a text, a bool, a number).
template <class T>
Risposta risposta(const Esito<T>& esito) {
  return risposta(esito, [](const T& v) { return json::Valore(v); });
}

}  // namespace velmasta::lib
