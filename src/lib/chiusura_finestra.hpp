#pragma once

// A close request of the window "main". With a tray showing the icon the window only hides, and
// the tray's "Apri" brings it back. Without one nothing could bring it back or end the program,
// so the request quits as "Esci" does, waiting for a run or an undo.

#include <functional>

#include "platform/applicazione.hpp"

namespace velmasta::lib {

// What the shell saw of the desktop's trays at the close request.
struct TrayVisto {
  // The icon is connected, as a StatusNotifier item, to the watcher of the session bus.
  bool item_collegato = false;
  // A StatusNotifier host, which shows the items, is registered with that watcher.
  bool host_registrato = false;
  // The older system tray of the display holds the icon.
  bool icona_incastonata = false;
};

bool tray_mostra_icona(const TrayVisto& visto);

struct AzioniChiusura {
  std::function<void()> nascondi;
  // As `AzioniMenu::esci`, and called the same way.
  std::function<void()> esci;
};

void on_window_close_request(const Applicazione& app, const TrayVisto& visto,
                             const AzioniChiusura& azioni);

}  // namespace velmasta::lib
