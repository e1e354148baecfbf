/*
 * Decides whether the window follows a navigation, rejects it, or hands a web, mail or phone
 * address to the default program.
 */
#include "lib/navigazione.hpp"

namespace velmasta::lib {
namespace {

bool schema_esterno(std::string_view indirizzo) {
  for (std::string_view s : {"http:", "https:", "mailto:", "tel:"}) {
    if (indirizzo.starts_with(s)) return true;
  }
  return false;
}

}  // namespace

Navigazione decidi_navigazione(const RichiestaNavigazione& r) {
  if (!r.nuova_finestra && r.indirizzo.starts_with(r.pagina)) return Navigazione::consenti;
  // Meta or Alt rules out opening outside; a "_blank" link needs the primary button, while Ctrl or
  // Shift is enough alone.
  const bool chiesto_fuori = r.click_su_link && !r.meta && !r.alt &&
                             ((r.nuova_finestra && r.pulsante == 1) || r.ctrl || r.shift);
  if (chiesto_fuori && schema_esterno(r.indirizzo)) return Navigazione::apri_fuori;
  return Navigazione::rifiuta;
}

}  // namespace velmasta::lib
