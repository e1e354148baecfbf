#pragma once

// Start-up decided without a display: the command line, the order of the setup hook and the
// background pass. The shell supplies what needs the desktop (tray, window).

#include <functional>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/applicazione.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::lib {

// The two switches of the command line, each set when any argument, the program's own path
// included, is exactly that text. "--automation" is for the end-to-end tests only: it turns on
// WebDriver control and the test seams.
struct Argomenti {
  bool nascosto = false;
  bool automazione = false;
};
Argomenti leggi_argomenti(int argc, const char* const* argv);

inline constexpr int CODICE_FATALE = 101;

// Ends the process at once with `codice` after flushing standard output and error: threads may
// still be inside the engine, and static destructors must not run under them.
[[noreturn]] void termina_processo(int codice);

// Writes the text and a line feed to standard error and ends the process with 101.
[[noreturn]] void termina_fatale(std::string_view testo);

// Starts one incremental pass on a thread of its own and returns at once; its outcome is shown
// as a notification. A thread that cannot be created is fatal.
void avvia_giro_in_background(const Applicazione& app);

// The desktop's side of the setup hook.
struct PassiShell {
  std::function<Esito<void>()> crea_tray;
  // Shows or hides the window "main"; empty when the window does not exist.
  std::function<void(bool visibile)> mostra_finestra;
  std::function<void(const Applicazione&)> avvia_giro = avvia_giro_in_background;
  // Runs the watch start; the program queues it as the command thread's first job.
  std::function<void(std::function<void()>)> accoda_sorveglianza;
  // The search index of the data folder when the program began reading it before the setup
  // (so that the window and the page start meanwhile); empty: the setup reads it itself.
  std::function<search::IndiceRicerca()> indice_letto;
};

// Reads the search index of the data folder on a thread of its own; the result waits for the
// setup hook. A thread that cannot be created leaves the reading to the setup.
std::function<search::IndiceRicerca()> leggi_indice_in_anticipo(const Applicazione& app);

// The setup hook: shared state, tray, window, background pass, watch. Returns the tray's
// error, with nothing after it done.
Esito<void> setup_app(const Applicazione& app, const Argomenti& argomenti, const PassiShell& passi);

}  // namespace velmasta::lib
