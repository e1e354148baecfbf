/*
 * Decides, from what the shell saw of the trays, whether a close request hides the window or
 * quits.
 */
#include "lib/chiusura_finestra.hpp"

#include "lib/uscita.hpp"

namespace velmasta::lib {

bool tray_mostra_icona(const TrayVisto& visto) {
  // A StatusNotifier item shows only when a host is also registered, while the older tray suffices
  // alone.
  return (visto.item_collegato && visto.host_registrato) || visto.icona_incastonata;
}

void on_window_close_request(const Applicazione& app, const TrayVisto& visto,
                             const AzioniChiusura& azioni) {
  if (tray_mostra_icona(visto)) {
    if (azioni.nascondi) azioni.nascondi();
  } else if (azioni.esci) {
    chiedi_uscita(app, azioni.esci);
  }
}

}  // namespace velmasta::lib
