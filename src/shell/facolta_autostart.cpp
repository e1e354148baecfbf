// The start-at-login facility, through the application handle.

#include "shell/facolta.hpp"

namespace velmasta::shell {
namespace {

// Turns an optional action into one answer. An empty function means the application handle offers
// no start at login. A failed result passes on its error text. A void success answers the JSON
// text null, and a success with a value wraps that value.
template <class T>
void rispondi_con(const std::function<Esito<T>()>& azione, const lib::Rispondi& rispondi) {
  if (!azione) {
    rispondi(errore("start at login is not available"));
    return;
  }
  auto esito = azione();
  if (!esito) {
    rispondi(errore(esito.error()));
  } else if constexpr (std::is_void_v<T>) {
    rispondi(std::string("null"));
  } else {
    rispondi(risposta_valore(*esito));
  }
}

// Each of the three handlers passes one member of avvio_al_login, and T is deduced from that
// member's type.
void abilita(const ChiamataFacolta& c, lib::Rispondi r) {
  rispondi_con(c.shell.app.avvio_al_login.abilita, r);
}
void disabilita(const ChiamataFacolta& c, lib::Rispondi r) {
  rispondi_con(c.shell.app.avvio_al_login.disabilita, r);
}
void abilitato(const ChiamataFacolta& c, lib::Rispondi r) {
  rispondi_con(c.shell.app.avvio_al_login.abilitato, r);
}

}  // namespace

VELMASTA_FACOLTA("plugin:autostart|enable", abilita);
VELMASTA_FACOLTA("plugin:autostart|disable", disabilita);
VELMASTA_FACOLTA("plugin:autostart|is_enabled", abilitato);

}  // namespace velmasta::shell
