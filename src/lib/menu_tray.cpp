/*
 * Routes a tray menu choice by its id to the matching action, doing nothing when that action is
 * empty.
 */
#include "lib/menu_tray.hpp"

#include "lib/uscita.hpp"

namespace velmasta::lib {

void on_tray_menu_event(const Applicazione& app, std::string_view id, const AzioniMenu& azioni) {
  if (id == "apri") {
    if (azioni.mostra_finestra) azioni.mostra_finestra();
  } else if (id == "velmasta") {
    if (azioni.avvia_giro) azioni.avvia_giro(app);
  } else if (id == "esci") {
    // Exit goes through chiedi_uscita, which receives the action instead of it being called here.
    if (azioni.esci) chiedi_uscita(app, azioni.esci);
  }
}

}  // namespace velmasta::lib
