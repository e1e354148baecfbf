/*
 * Builds the application handle from the platform's real folders, clock, drive roots and XDG start
 * at login, and lets an environment variable replace its drive roots. radici_da_ambiente
 * overwrites radici_unita, so it must run after the handle is built.
 */
#include "platform/applicazione.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/avvio_login.hpp"
#include "platform/cartelle.hpp"
#include "platform/orologio.hpp"
#include "platform/unita.hpp"

namespace velmasta {

Applicazione applicazione_di_sistema() {
  Applicazione app;
  app.cartella_dati = [] { return cartelle::cartella_dati_utente(); };
  app.cartella_desktop = [] { return cartelle::cartella_desktop_utente(); };
  // Notifications are dropped: both the title and the body are ignored.
  app.mostra_notifica = [](const std::string&, const std::string&) {};
  app.orologio = [] { return adesso_secondi(); };
  app.radici_unita = [] { return unita::list_drive_roots(); };
  app.avvio_al_login = avvio_login::avvio_al_login_xdg();
  return app;
}

void radici_da_ambiente(Applicazione& app) {
  const char* valore = std::getenv("VELMASTA_RADICI");
  if (valore == nullptr) return;
  std::vector<std::string> radici;
  std::string_view resto = valore;
  while (!resto.empty()) {
    auto fine = resto.find(':');
    // A zero offset is an empty entry, from a leading colon or from "::", and is skipped. With
    // npos, substr takes the rest. For example, "/a::/b" gives "/a" and "/b".
    if (fine != 0) radici.emplace_back(resto.substr(0, fine));
    if (fine == std::string_view::npos) break;
    resto.remove_prefix(fine + 1);
  }
  // The list is captured by value, so every call returns the entries read here once; later changes
  // to the variable go unseen.
  app.radici_unita = [radici] { return radici; };
}

}  // namespace velmasta
