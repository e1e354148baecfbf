#include "records/notifica.hpp"

#include "records/impostazioni.hpp"

namespace velmasta::records {

void invia_notifica(const Applicazione& app, std::string testo) {
  auto attive = leggi_notifiche_attive(app);
  if (attive && !*attive) return;
  if (!app.mostra_notifica) return;
  try {
    app.mostra_notifica("Velmasta", testo);
  } catch (...) {
    // The notification facility is best effort.
  }
}

}  // namespace velmasta::records
