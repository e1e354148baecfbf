// The command driver of the tests: one JSON object per line on standard input,
// {"cmd": NAME, "args": {...}}, run through the real command table with the headless opener
// and file manager; one line per call on standard output, {"ok": REPLY} or {"err": "TEXT"},
// in input order, each written once its reply has come. Notifications and the opener's and
// file manager's requests go to standard error.

#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "base/json.hpp"
#include "claude/servizi.hpp"
#include "lib/comandi.hpp"
#include "lib/indice_state.hpp"
#include "lib/senza_schermo.hpp"
#include "platform/applicazione.hpp"
#include "records/recupero.hpp"
#include "search/indice.hpp"
#include "sorveglianza/stato.hpp"

namespace {

using namespace velmasta;

std::mutex& blocco_stderr() {
  static std::mutex* m = new std::mutex();
  return *m;
}

void a_stderr(const std::string& riga) {
  std::lock_guard blocco(blocco_stderr());
  std::fprintf(stderr, "%s\n", riga.c_str());
  std::fflush(stderr);
}

void a_stdout(const std::string& riga) {
  std::fwrite(riga.data(), 1, riga.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string riga_errore(const std::string& testo) {
  return R"({"err":)" + json::scrivi_compatto(testo) + "}";
}

// The handle of the program, with the test seams and the headless facilities.
Applicazione prepara() {
  Applicazione app = applicazione_di_sistema();
  radici_da_ambiente(app);
  claude::collega_servizi_modello(app);
  app.mostra_notifica = [](const std::string& titolo, const std::string& corpo) {
    a_stderr("notifica: " + titolo + ": " + corpo);
  };
  lib::usa_aperture_senza_schermo(app, a_stderr);
  // What start-up prepares before any command: left-over runs folded, the index loaded.
  search::IndiceRicerca indice;
  if (auto dati = app.cartella_dati()) {
    (void)records::recupera_registri_orfani(*dati);
    indice = search::carica_indice(*dati);
  }
  lib::registra_indice_state(app, std::move(indice));
  sorveglianza::registra_stato_sorveglianza(app);
  return app;
}

std::string esegui(const Applicazione& app, const std::string& riga) {
  auto messaggio = json::analizza(riga);
  if (!messaggio) return riga_errore("riga non valida: " + messaggio.error());
  const json::Valore* cmd = json::membro(*messaggio, "cmd");
  if (cmd == nullptr || !cmd->is_string()) return riga_errore("riga non valida: manca \"cmd\"");
  const std::string nome = cmd->get<std::string>();
  const json::Valore* args = json::membro(*messaggio, "args");
  std::promise<lib::Risposta> promessa;
  auto futuro = promessa.get_future();
  bool gestito = lib::gestisci_comando(app, nome, args ? *args : json::Valore::object(),
                                       [&promessa](lib::Risposta r) {
                                         promessa.set_value(std::move(r));
                                       });
  if (!gestito) return riga_errore("Command " + nome + " not found");
  lib::Risposta r = futuro.get();
  if (!r) return riga_errore(r.error());
  return R"({"ok":)" + *r + "}";
}

}  // namespace

int main() {
  try {
    Applicazione app = prepara();
    std::string riga;
    while (std::getline(std::cin, riga)) {
      if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
      a_stdout(esegui(app, riga));
    }
    return 0;
  } catch (const std::exception& e) {
    a_stderr(std::string("velmasta-comandi: ") + e.what());
    return 1;
  }
}
