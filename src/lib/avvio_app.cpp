#include "lib/avvio_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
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

void prepara_stato_condiviso(const Applicazione& app) {
  if (auto dati = app.cartella_dati()) records::recupera_registri_orfani(*dati);
  search::IndiceRicerca indice;
  if (auto dati = app.cartella_dati()) indice = search::carica_indice(*dati);
  registra_indice_state(app, std::move(indice));
  sorveglianza::registra_stato_sorveglianza(app);
}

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
    std::thread([app] { giro_in_background(app); }).detach();
  } catch (const std::system_error& e) {
    termina_fatale(std::string("failed to spawn thread: ") + e.what());
  }
}

Esito<void> setup_app(const Applicazione& app, const Argomenti& argomenti,
                      const PassiShell& passi) {
  prepara_stato_condiviso(app);
  if (passi.crea_tray) {
    auto tray = passi.crea_tray();
    if (!tray) return tray;
  }
  if (passi.mostra_finestra) passi.mostra_finestra(!argomenti.nascosto);
  if (argomenti.nascosto && passi.avvia_giro) passi.avvia_giro(app);
  if (passi.accoda_sorveglianza) {
    passi.accoda_sorveglianza([app] { sorveglianza::avvia_sorveglianza(app); });
  }
  return {};
}

}  // namespace velmasta::lib
