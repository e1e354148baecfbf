#pragma once

// The bridge's texts: the message the page posts and the envelope of every reply.

#include <memory>
#include <optional>
#include <string>

#include "base/esito.hpp"
#include "lib/argomenti_comando.hpp"
#include "lib/comandi.hpp"
#include "lib/permessi.hpp"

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

// How a message reached the shell. The relay runs in the top frame alone, in a script world of
// the bridge's own, and forwards only what that frame's own document posts to it; the handler
// of the page's world is reached by every frame and its messages do not tell which one sent
// them.
enum class Canale { staffetta, comune };

// The origin that the permission test sees: for the relay, that of the top frame's address
// (`pagina` being the program's page of this build); for the shared handler, a remote page
// without an address, which is granted nothing.
CallerOrigin origine_del_messaggio(Canale canale, std::string_view indirizzo_cima,
                                   std::string_view pagina);

// {"ok": REPLY} with the command's compact JSON text, or {"err": "TEXT"}. The reply's text is
// reused for the envelope.
std::string busta_risposta(Risposta risposta);

}  // namespace velmasta::lib
