#pragma once

// The one window "main" with its web view, created hidden. A close request hides it where a tray
// shows the icon, and otherwise quits as "Esci" does.

#include "shell/contesto.hpp"

namespace velmasta::shell {

// Creates the window and its view in `shell` and starts loading `indirizzo` (the entry page).
void crea_finestra(ContestoShell& shell, WebKitWebContext* contesto, const std::string& indirizzo);

void mostra_finestra(ContestoShell& shell, bool visibile);

// Shows the window and gives it the focus ("Apri", a second launch).
void presenta_finestra(ContestoShell& shell);

// The window's icon and the tray's: the built-in pixels.
GdkPixbuf* crea_icona();

}  // namespace velmasta::shell
