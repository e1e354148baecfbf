#pragma once

// What the running shell holds: built once at start-up, alive until the process ends.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "lib/avvio_app.hpp"
#include "lib/permessi.hpp"
#include "lib/risorse.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::shell {

struct ContestoShell {
  lib::Argomenti argomenti;
  Applicazione app;
  const lib::PermissionTable* tabella = nullptr;
  std::span<const lib::Risorsa> risorse;
  // The program's page of this build: the only page whose calls are served.
  std::string_view pagina = lib::INDIRIZZO_LOCALE;
  GtkWindow* finestra = nullptr;
  WebKitWebView* vista = nullptr;
  // The tray's indicator, once made.
  GObject* indicatore = nullptr;
  // Ends the program with exit code 0 behind the replies already handed over: "Esci", and a
  // close request of the window where no tray shows the icon.
  std::function<void()> esci;
  // With --automation only: the folder picker's answers, in order (none: the user cancelled).
  std::mutex mutex_scelte;
  std::deque<std::optional<std::string>> scelte_cartella;
};

}  // namespace velmasta::shell
