#pragma once

// The tray icon (Ayatana AppIndicator) with its three-entry menu.

#include "base/esito.hpp"
#include "lib/menu_tray.hpp"
#include "shell/contesto.hpp"

namespace velmasta::shell {

Esito<void> crea_tray(ContestoShell& shell, lib::AzioniMenu azioni);

}  // namespace velmasta::shell
