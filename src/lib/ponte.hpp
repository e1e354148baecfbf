#pragma once

// The bridge's texts: the message the page posts and the envelope of every reply.

#include <memory>
#include <optional>
#include <string>

#include "base/esito.hpp"
#include "lib/argomenti_comando.hpp"
#include "lib/comandi.hpp"

namespace velmasta::lib {

// {"cmd": NAME, "args": {...}}; a missing "args" is an empty object.
struct Messaggio {
  std::string cmd;
  ArgomentiComando args;  // they keep the message's text
};

// The message checked all through by the rules of `json::analizza`, in one pass over the text
// and without building a value: a message holds a scan's records, tens of megabytes, and is
// read on the window thread. None when it is not valid or not of that shape.
std::optional<Messaggio> scandisci_messaggio(std::shared_ptr<const std::string> testo);

// The same, with the JSON reader's text ("invalid message: ...") for a message that is refused.
Esito<Messaggio> leggi_messaggio(std::string testo);

// {"ok": REPLY} with the command's compact JSON text, or {"err": "TEXT"}. The reply's text is
// reused for the envelope.
std::string busta_risposta(Risposta risposta);

}  // namespace velmasta::lib
