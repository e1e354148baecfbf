// The updater and the restart behind the update banner. Check, download and install run on a
// thread of their own and answer when they end; the restart replaces this process's image.

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "aggiornamento/aggiornatore.hpp"
#include "aggiornamento/avvio.hpp"
#include "aggiornamento/processo.hpp"
#include "lib/configurazione.hpp"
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

lib::Risposta nulla(const Esito<void>& esito) {
  if (!esito) return errore(esito.error());
  return std::string("null");
}

// Runs `corpo` with the updater on a thread of its own; its reply, or an exception turned into
// "errore interno: {}", goes to the page.
void fuori_dal_ciclo(const ChiamataFacolta& c, lib::Rispondi rispondi,
                     std::function<lib::Risposta(Aggiornatore&)> corpo) {
  if (!avvio()) {
    rispondi(errore(avvio().error()));
    return;
  }
  Aggiornatore& a = aggiornatore(c.shell.argomenti.automazione);
  std::thread([&a, rispondi, corpo = std::move(corpo)] {
    try {
      rispondi(corpo(a));
    } catch (const std::exception& e) {
      rispondi(errore(std::string("errore interno: ") + e.what()));
    } catch (...) {
      rispondi(errore("errore interno: eccezione sconosciuta"));
    }
  }).detach();
}

// The handle of the update named by the call.
Esito<std::uint32_t> risorsa(const ChiamataFacolta& c, std::string_view comando) {
  auto invalida = [comando](std::string_view motivo) {
    return "invalid args `risorsa` for command `" + std::string(comando) +
           "`: " + std::string(motivo);
  };
  if (!c.args.is_object() || !c.args.contains("risorsa")) {
    return errore(invalida("command " + std::string(comando) + " missing required key risorsa"));
  }
  auto n = json::come_u32(c.args["risorsa"]);
  if (!n) return errore(invalida(n.error()));
  return *n;
}

// A command on one update: its handle read on the window thread, the work off it.
void con_risorsa(const ChiamataFacolta& c, lib::Rispondi rispondi, std::string_view comando,
                 Esito<void> (Aggiornatore::*azione)(std::uint32_t)) {
  auto r = risorsa(c, comando);
  if (!r) {
    rispondi(errore(r.error()));
    return;
  }
  fuori_dal_ciclo(c, std::move(rispondi),
                  [n = *r, azione](Aggiornatore& a) { return nulla((a.*azione)(n)); });
}

void controlla(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  fuori_dal_ciclo(c, std::move(rispondi), [](Aggiornatore& a) -> lib::Risposta {
    auto d = a.controlla();
    if (!d) return errore(d.error());
    return risposta_valore(*d);
  });
}

void scarica(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, std::move(r), "download", &Aggiornatore::scarica);
}
void installa(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, std::move(r), "install", &Aggiornatore::installa);
}
void scarica_e_installa(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, std::move(r), "download_and_install", &Aggiornatore::scarica_e_installa);
}
// The only handles the page holds are updates.
void chiudi(const ChiamataFacolta& c, lib::Rispondi r) {
  con_risorsa(c, std::move(r), "close", &Aggiornatore::chiudi);
}

void riavvia(const ChiamataFacolta&, lib::Rispondi rispondi) {
  if (!avvio()) {
    rispondi(errore(avvio().error()));
    return;
  }
  // Returns only when the program could not be started again.
  rispondi(nulla(aggiornamento::riavvia(*avvio())));
}

}  // namespace

VELMASTA_FACOLTA("plugin:updater|check", controlla);
VELMASTA_FACOLTA("plugin:updater|download", scarica);
VELMASTA_FACOLTA("plugin:updater|install", installa);
VELMASTA_FACOLTA("plugin:updater|download_and_install", scarica_e_installa);
VELMASTA_FACOLTA("plugin:resources|close", chiudi);
VELMASTA_FACOLTA("plugin:process|restart", riavvia);

}  // namespace velmasta::shell
