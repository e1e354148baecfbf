// The command driver of the tests: one JSON object per line on standard input,
// {"cmd": NAME, "args": {...}}, run through the real command table with the headless opener
// and file manager; one line per call on standard output, {"ok": REPLY} or {"err": "TEXT"},
// in input order, each written once its reply has come. Notifications and the opener's and
// file manager's requests go to standard error. Started with "--hidden", it runs the start-up's
// background pass, as the program does.

#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "claude/servizi.hpp"
#include "lib/avvio_app.hpp"
#include "lib/comandi.hpp"
#include "lib/ponte.hpp"
#include "lib/senza_schermo.hpp"
#include "platform/applicazione.hpp"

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

// The handle of the program, with the test seams and the headless facilities.
Applicazione prepara(const lib::Argomenti& argomenti) {
  Applicazione app = applicazione_di_sistema();
  radici_da_ambiente(app);
  claude::collega_servizi_modello(app);
  app.mostra_notifica = [](const std::string& titolo, const std::string& corpo) {
    a_stderr("notifica: " + titolo + ": " + corpo);
  };
  lib::usa_aperture_senza_schermo(app, a_stderr);
  // Start-up as in the program, without a tray or a window.
  lib::PassiShell passi;
  passi.accoda_sorveglianza = lib::accoda_sul_thread_comandi;
  (void)lib::setup_app(app, argomenti, passi);
  return app;
}

// The bridge's own steps: the message read, the call handed to the table, the reply waited
// for and put in its envelope.
std::string esegui(const Applicazione& app, std::string riga) {
  auto messaggio = lib::leggi_messaggio(std::move(riga));
  if (!messaggio) return lib::busta_risposta(errore(messaggio.error()));
  std::promise<lib::Risposta> promessa;
  auto futuro = promessa.get_future();
  bool gestito =
      lib::gestisci_comando(app, messaggio->cmd, std::move(messaggio->args),
                            [&promessa](lib::Risposta r) { promessa.set_value(std::move(r)); });
  if (!gestito) return lib::busta_risposta(errore("Command " + messaggio->cmd + " not found"));
  return lib::busta_risposta(futuro.get());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Applicazione app = prepara(lib::leggi_argomenti(argc, argv));
    std::string riga;
    while (std::getline(std::cin, riga)) {
      if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
      a_stdout(esegui(app, std::move(riga)));
    }
  } catch (const std::exception& e) {
    a_stderr(std::string("velmasta-comandi: ") + e.what());
    lib::termina_processo(1);
  }
  // The watch's and the tasks' threads may still be running: no static destructor under them.
  lib::termina_processo(0);
}
