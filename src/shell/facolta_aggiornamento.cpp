// The updater and the restart behind the update banner. Check, download and install run on a
// thread of their own and answer when they end; the restart replaces this process's image.

#include "shell/facolta_aggiornamento.hpp"

#include <filesystem>
#include <functional>
#include <string>

#include "aggiornamento/aggiornatore.hpp"
#include "aggiornamento/avvio.hpp"
#include "aggiornamento/installazione.hpp"
#include "aggiornamento/processo.hpp"
#include "lib/compiti.hpp"
#include "lib/configurazione.hpp"
#include "lib/risposte.hpp"
#include "shell/facolta.hpp"

namespace velmasta::shell {
namespace {

using aggiornamento::Aggiornatore;

// Read while the program starts, before any install can replace the program file.
const Esito<aggiornamento::AvvioProgramma>& avvio() {
  static const auto letto = aggiornamento::avvio_del_processo();
  return letto;
}
[[maybe_unused]] const bool AVVIO_LETTO = avvio().has_value();

Aggiornatore& aggiornatore(bool automazione) {
  // Never destroyed: a download may still be under way when the process ends.
  static auto* a = new Aggiornatore(aggiornamento::impostazioni_di_avvio(
      std::string(lib::INDIRIZZO_AGGIORNAMENTI), std::string(lib::CHIAVE_AGGIORNAMENTI),
      std::string(lib::VERSIONE), avvio()->programma, automazione));
  return *a;
}

// Runs `corpo` with the updater on a thread of its own; its reply, or an exception turned into
// "errore interno: {}", goes to the page.
void fuori_dal_ciclo(const ChiamataFacolta& c, const lib::Rispondi& rispondi,
                     std::function<lib::Risposta(Aggiornatore&)> corpo) {
  if (!avvio()) {
    rispondi(errore(avvio().error()));
    return;
  }
  Aggiornatore& a = aggiornatore(c.shell.argomenti.automazione);
  auto avviato = lib::avvia_compito([&a, rispondi, corpo = std::move(corpo)] {
    lib::consegna(rispondi, lib::protetto([&] { return corpo(a); }));
  });
  if (!avviato) rispondi(errore(avviato.error()));
}

// A command on one update: its handle read on the window thread, the work off it.
void con_risorsa(const ChiamataFacolta& c, const lib::Rispondi& rispondi, std::string_view comando,
                 Esito<void> (Aggiornatore::*azione)(std::uint32_t)) {
  auto r = json::argomento<std::uint32_t>(c.args, comando, "risorsa", json::come_u32);
  if (!r) {
    rispondi(errore(r.error()));
    return;
  }
  fuori_dal_ciclo(c, rispondi,
                  [n = *r, azione](Aggiornatore& a) { return lib::nulla((a.*azione)(n)); });
}

void controlla(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  fuori_dal_ciclo(c, rispondi,
                  [](Aggiornatore& a) { return lib::risposta(a.controlla(), std::identity{}); });
}

void scarica(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, r, "download", &Aggiornatore::scarica);
}
void installa(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, r, "install", &Aggiornatore::installa);
}
void scarica_e_installa(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, r, "download_and_install", &Aggiornatore::scarica_e_installa);
}
// The only handles the page holds are updates.
void chiudi(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, r, "close", &Aggiornatore::chiudi);
}

void riavvia(const ChiamataFacolta&, lib::Rispondi rispondi) {
  if (!avvio()) {
    rispondi(errore(avvio().error()));
    return;
  }
  // Returns only when the program could not be started again.
  rispondi(lib::nulla(aggiornamento::riavvia(*avvio())));
}

}  // namespace

void rimuovi_aggiornamenti_interrotti() {
  if (avvio()) {
    (void)aggiornamento::rimuovi_scaricamenti_rimasti(avvio()->programma,
                                                      fs::operazioni_di_sistema());
  }
}

VELMASTA_FACOLTA("plugin:updater|check", controlla);
VELMASTA_FACOLTA("plugin:updater|download", scarica);
VELMASTA_FACOLTA("plugin:updater|install", installa);
VELMASTA_FACOLTA("plugin:updater|download_and_install", scarica_e_installa);
VELMASTA_FACOLTA("plugin:resources|close", chiudi);
VELMASTA_FACOLTA("plugin:process|restart", riavvia);

}  // namespace velmasta::shell
