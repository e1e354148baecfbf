#include "platform/applicazione.hpp"

#include "platform/cartelle.hpp"
#include "platform/orologio.hpp"
#include "platform/unita.hpp"

namespace velmasta {

Applicazione applicazione_di_sistema() {
  Applicazione app;
  app.cartella_dati = [] { return cartelle::cartella_dati_utente(); };
  app.cartella_desktop = [] { return cartelle::cartella_desktop_utente(); };
  app.mostra_notifica = [](const std::string&, const std::string&) {};
  app.orologio = [] { return adesso_secondi(); };
  app.radici_unita = [] { return unita::list_drive_roots(); };
  return app;
}

}  // namespace velmasta
