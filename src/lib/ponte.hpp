#pragma once

// The bridge's texts: the message the page posts and the envelope of every reply.

#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "lib/comandi.hpp"

namespace velmasta::lib {

// {"cmd": NAME, "args": {...}}; a missing "args" is an empty object.
struct Messaggio {
  std::string cmd;
  json::Valore args;
};
Esito<Messaggio> leggi_messaggio(std::string_view testo);

// {"ok": REPLY} with the command's compact JSON text, or {"err": "TEXT"}. The reply's text is
// reused for the envelope.
std::string busta_risposta(Risposta risposta);

}  // namespace velmasta::lib
