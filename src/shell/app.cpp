#include "shell/app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "claude/servizi.hpp"
#include "lib/comandi.hpp"
#include "lib/configurazione.hpp"
#include "platform/istanza.hpp"
#include "shell/desktop.hpp"
#include "shell/facolta_aggiornamento.hpp"
#include "shell/finestra.hpp"
#include "shell/glib.hpp"
#include "shell/istanza.hpp"
#include "shell/schema.hpp"
#include "shell/tray.hpp"

namespace velmasta::shell {
namespace {

constexpr std::size_t PILA_CONTESTO = 8 * 1024 * 1024;

// The window's page and the address it loads: the embedded interface, or, in a build made
// with VELMASTA_PAGINA_SVILUPPO, the page that `npm run dev` serves, changes included.
#ifdef VELMASTA_PAGINA_SVILUPPO
constexpr std::string_view PAGINA = lib::INDIRIZZO_SVILUPPO;
constexpr std::string_view INGRESSO = "";
#else
constexpr std::string_view PAGINA = lib::INDIRIZZO_LOCALE;
constexpr std::string_view INGRESSO = lib::FINESTRA_PRINCIPALE.indirizzo;
#endif

struct ContestoApp {
  const lib::PermissionTable* tabella = nullptr;
  std::span<const lib::Risorsa> risorse;
};

void* costruisci_contesto(void* dati) {
  try {
    auto& c = *static_cast<ContestoApp*>(dati);
    c.tabella = &lib::tabella_permessi();
    c.risorse = lib::risorse_incorporate();
  } catch (...) {
    lib::termina_fatale("the generated application context failed during creation");
  }
  return nullptr;
}

ContestoApp contesto_sul_suo_thread() {
  ContestoApp contesto;
  pthread_attr_t attributi;
  pthread_attr_init(&attributi);
  int e = pthread_attr_setstacksize(&attributi, PILA_CONTESTO);
  pthread_t thread{};
  if (e == 0) e = pthread_create(&thread, &attributi, costruisci_contesto, &contesto);
  pthread_attr_destroy(&attributi);
  if (e != 0) {
    lib::termina_fatale(std::string("unable to create thread with 8MiB stack: ") +
                        std::strerror(e));
  }
  pthread_setname_np(thread, "contesto");
  pthread_join(thread, nullptr);
  return contesto;
}

// One program per user. Returns false when another instance runs: it was asked to show its
// window unless this launch is hidden.
bool prima_istanza(const ContestoShell& shell) {
  auto dati = shell.app.cartella_dati();
  if (!dati) return true;  // no stores to protect
  auto blocco = istanza::prendi_blocco_istanza(*dati);
  if (!blocco) {
    std::fprintf(stderr, "velmasta: the single-instance lock is unavailable: %s\n",
                 blocco.error().c_str());
    return true;
  }
  if (*blocco == istanza::Blocco::preso) {
    rimuovi_aggiornamenti_interrotti();
    return true;
  }
  if (!shell.argomenti.nascosto) chiedi_di_mostrare();
  return false;
}

// The test seams, honoured only with --automation.
void prepara_automazione(ContestoShell& shell, WebKitWebContext* contesto) {
  radici_da_ambiente(shell.app);
  if (const char* scelte = std::getenv("VELMASTA_CARTELLE_SCELTE")) {
    std::string resto = scelte;
    for (std::size_t inizio = 0;;) {
      auto fine = resto.find(':', inizio);
      auto voce = resto.substr(inizio, fine - inizio);
      shell.scelte_cartella.push_back(voce.empty() ? std::nullopt
                                                   : std::optional<std::string>(voce));
      if (fine == std::string::npos) break;
      inizio = fine + 1;
    }
  }
  webkit_web_context_set_automation_allowed(contesto, TRUE);
  g_signal_connect(
      contesto, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* sessione, gpointer dati) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "velmasta");
        webkit_automation_session_set_application_info(sessione, info);
        webkit_application_info_unref(info);
        g_signal_connect(sessione, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) {
                           return static_cast<ContestoShell*>(d)->vista;
                         }),
                         dati);
      }),
      &shell);
}

lib::PassiShell passi_della_shell(ContestoShell& shell) {
  lib::AzioniMenu menu;
  menu.mostra_finestra = [&shell] { presenta_finestra(shell); };
  menu.avvia_giro = lib::avvia_giro_in_background;
  menu.esci = shell.esci;
  lib::PassiShell passi;
  passi.crea_tray = [&shell, menu] { return crea_tray(shell, menu); };
  passi.mostra_finestra = [&shell](bool visibile) { mostra_finestra(shell, visibile); };
  passi.accoda_sorveglianza = lib::accoda_sul_thread_comandi;
  return passi;
}

}  // namespace

int run(int argc, char** argv, const std::function<void(ContestoShell&)>& pronto) {
  // Lives as long as the process: detached threads and callbacks hold on to it.
  auto& shell = *new ContestoShell;
  shell.argomenti = lib::leggi_argomenti(argc, argv);
  shell.app = applicazione_di_sistema();
  claude::collega_servizi_modello(shell.app);
  if (!prima_istanza(shell)) return 0;
  auto indice = lib::leggi_indice_in_anticipo(shell.app);

  const auto contesto = contesto_sul_suo_thread();
  shell.tabella = contesto.tabella;
  shell.risorse = contesto.risorse;
  shell.pagina = PAGINA;
  // Queued on the main loop even from the main loop itself: a reply handed over just before
  // (that of a run "Esci" waited for) reaches the page first.
  shell.esci = [] { g_idle_add([](gpointer) -> gboolean { lib::termina_processo(0); }, nullptr); };

  // GTK sees only the program's name, so it never rejects or reads other arguments.
  char nome[] = "velmasta";
  char* argv_gtk[] = {argc > 0 && argv[0] != nullptr ? argv[0] : nome, nullptr};
  int argc_gtk = 1;
  char** p = argv_gtk;
  if (!gtk_init_check(&argc_gtk, &p)) {
    lib::termina_fatale("error while running velmasta application: cannot open the display");
  }
  collega_desktop(shell.app);

  WebKitWebContext* web = webkit_web_context_get_default();
  registra_schema(shell, web);
  if (shell.argomenti.automazione) prepara_automazione(shell, web);
  crea_finestra(shell, web, std::string(PAGINA) + std::string(INGRESSO));
  if (shell.argomenti.automazione) {
    // Ending the WebDriver session closes the view: the program ends with it.
    g_signal_connect(shell.vista, "close", G_CALLBACK(+[] { lib::termina_processo(0); }), nullptr);
  }
  pubblica_istanza(shell);

  auto passi = passi_della_shell(shell);
  passi.indice_letto = std::move(indice);
  if (auto esito = lib::setup_app(shell.app, shell.argomenti, passi); !esito) {
    lib::termina_fatale("Failed to setup app: " + esito.error());
  }
  if (pronto) pronto(shell);
  gtk_main();
  return 0;
}

}  // namespace velmasta::shell
