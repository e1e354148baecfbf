/*
 * Start-up steps that need no display: reading the two switches, ending the process without static
 * destructors, and starting the background pass and the early index read on their own threads. The
 * setup hook orders shared state, tray, window, pass and watch. Each PassiShell callback may be
 * empty, and an empty one is skipped.
 */
#include "lib/avvio_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "lib/indice_state.hpp"
#include "organizer/giro_incrementale.hpp"
#include "records/recupero.hpp"
#include "search/indice.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/notifiche.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::lib {
namespace {

search::IndiceRicerca leggi_indice(const Applicazione& app) {
  auto dati = app.cartella_dati();
  return dati ? search::carica_indice(*dati) : search::IndiceRicerca{};
}

// Orphaned registers are recovered before the index state is registered; the index comes from the
// early read when one was started.
void prepara_stato_condiviso(const Applicazione& app, const PassiShell& passi) {
  if (auto dati = app.cartella_dati()) records::recupera_registri_orfani(*dati);
  registra_indice_state(app, passi.indice_letto ? passi.indice_letto() : leggi_indice(app));
  sorveglianza::registra_stato_sorveglianza(app);
}

// The thread is detached, so everything is caught: an escaping exception would call
// std::terminate.
void giro_in_background(const Applicazione& app) {
  try {
    sorveglianza::notifica_giro(app, organizer::giro_incrementale(app));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "giro in background: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "giro in background: errore sconosciuto\n");
  }
}

}  // namespace

Argomenti leggi_argomenti(int argc, const char* const* argv) {
  Argomenti a;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string_view arg(argv[i]);
    if (arg == "--hidden") a.nascosto = true;
    if (arg == "--automation") a.automazione = true;
  }
  return a;
}

// `_exit` skips atexit handlers and the stdio flush, hence the explicit flushes first.
void termina_processo(int codice) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(codice);
}

void termina_fatale(std::string_view testo) {
  std::fwrite(testo.data(), 1, testo.size(), stderr);
  std::fputc('\n', stderr);
  termina_processo(CODICE_FATALE);
}

void avvia_giro_in_background(const Applicazione& app) {
  try {
    // `app` is captured by value, so the detached thread keeps its own copy after the caller
    // returns.
    std::thread([app] { giro_in_background(app); }).detach();
  } catch (const std::system_error& e) {
    termina_fatale(std::string("failed to spawn thread: ") + e.what());
  }
}

std::function<search::IndiceRicerca()> leggi_indice_in_anticipo(const Applicazione& app) {
  try {
    // The future sits in a shared_ptr because std::function needs a copyable callable and
    // std::future is move-only. The returned function may be called only once, since `get`
    // consumes the result.
    auto lettura = std::make_shared<std::future<search::IndiceRicerca>>(
        std::async(std::launch::async, [app] { return leggi_indice(app); }));
    return [lettura] { return lettura->get(); };
  } catch (const std::system_error&) {
    // An empty function makes `prepara_stato_condiviso` read the index itself.
    return {};
  }
}

Esito<void> setup_app(const Applicazione& app, const Argomenti& argomenti,
                      const PassiShell& passi) {
  prepara_stato_condiviso(app, passi);
  if (passi.crea_tray) {
    auto tray = passi.crea_tray();
    // A tray failure returns at once, so the window, pass and watch are never started.
    if (!tray) return tray;
  }
  if (passi.mostra_finestra) passi.mostra_finestra(!argomenti.nascosto);
  // The pass starts during setup only for a hidden start.
  if (argomenti.nascosto && passi.avvia_giro) passi.avvia_giro(app);
  if (passi.accoda_sorveglianza) {
    passi.accoda_sorveglianza([app] { sorveglianza::avvia_sorveglianza(app); });
  }
  return {};
}

}  // namespace velmasta::lib
