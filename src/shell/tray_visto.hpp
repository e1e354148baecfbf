#pragma once

// Whether a tray shows the icon, looked at when the window is asked to close.

#include <functional>

#include "lib/chiusura_finestra.hpp"

namespace velmasta::shell {

// Looks at the older system tray and asks the StatusNotifier watcher of the session bus, then
// calls `risposta` with what it saw, on the main loop: once the watcher has answered (or is known
// to be absent), at once when there is no session bus. Called on the main loop.
void guarda_i_tray(std::function<void(lib::TrayVisto)> risposta);

}  // namespace velmasta::shell
