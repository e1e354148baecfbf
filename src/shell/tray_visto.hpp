#pragma once

// Whether a tray shows the icon, looked at when the window is asked to close.

#include <glib-object.h>

#include <functional>

#include "lib/chiusura_finestra.hpp"

namespace velmasta::shell {

// Looks at the tray's indicator and the older system tray and asks the StatusNotifier watcher of
// the session bus, then calls `risposta` with what it saw, on the main loop: once the watcher has
// answered (or is known to be absent), at once when there is no session bus. Called on the main
// loop; `indicatore` may be null (no tray made).
void guarda_i_tray(GObject* indicatore, std::function<void(lib::TrayVisto)> risposta);

}  // namespace velmasta::shell
