#include "platform/applicazione.hpp"

#include "platform/cartelle.hpp"
#include "platform/orologio.hpp"

namespace velmasta {

Applicazione applicazione_di_sistema() {
  Applicazione app;
  app.cartella_dati = [] { return cartelle::cartella_dati_utente(); };
  app.cartella_desktop = [] { return cartelle::cartella_desktop_utente(); };
  app.mostra_notifica = [](const std::string&, const std::string&) {};
  app.orologio = [] { return adesso_secondi(); };
  return app;
}

}  // namespace velmasta
