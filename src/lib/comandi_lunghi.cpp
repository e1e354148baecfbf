/*
 * Runs the plan building, the incremental pass and the search index rebuild, the commands that
 * take long enough to run on a thread of their own. Plan building reads the scan result back from
 * the data folder, keeps only the files the scope allows, and sends those to the model. The
 * rebuild compares the move counter and the run flag before and after, so it can store the index
 * as stale. A shared flag allows only one rebuild at a time, and it is released before the answer
 * is handed over.
 */
#include "lib/comandi_lunghi.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "claude/assistente.hpp"
#include "lib/comandi_scansione.hpp"
#include "lib/compiti.hpp"
#include "lib/indice_state.hpp"
#include "lib/risposte.hpp"
#include "organizer/costruzione_piano.hpp"
#include "organizer/giro_incrementale.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "records/impostazioni.hpp"
#include "search/indice.hpp"
#include "sorveglianza/notifiche.hpp"

namespace velmasta::lib {

namespace {

// The records of "index.json" the model may see: only those that pass the gate of every file
// the program reads or moves, decided before any name is sent or any preview made. The others
// are simply not part of the plan.
Esito<std::vector<search::FileRecord>> file_da_pianificare(const Applicazione& app,
                                                           const std::filesystem::path& dati,
                                                           const records::ProfiloUtente& profilo,
                                                           std::vector<search::FileRecord> file) {
  // The scope is built from the stored settings plus the profile's exclusions, the same rules the
  // run applies.
  auto impostazioni = records::leggi_impostazioni(dati);
  if (!impostazioni) return errore(impostazioni.error());
  return organizer::vaglia_file(std::move(file), organizer::ambito_delle_impostazioni(
                                                     app, *impostazioni, dati, profilo.escludi));
}

}  // namespace

Risposta corpo_build_plan(const Applicazione& app, const records::ProfiloUtente& profilo) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  // Both facilities are checked before the credential is asked for, so nothing is read when the
  // model services are not wired.
  if (!app.credenziale || !app.crea_assistente) return errore("servizi del modello non collegati");
  auto credenziale = app.credenziale(*dati);
  if (!credenziale) return errore(credenziale.error());
  auto testo = fs::leggi_testo_se_presente(*dati / FILE_SCANSIONE);
  // A read error and an absent file give the same answer: the scan has to run first.
  if (!testo || !*testo) return errore("index.json non trovato: esegui prima la scansione");
  auto file = search::deserializza_lista_file_record_testo(**testo);
  if (!file) return errore("index.json non valido: " + file.error());
  auto scelti = file_da_pianificare(app, *dati, profilo, std::move(*file));
  if (!scelti) return errore(scelti.error());
  auto assistente = app.crea_assistente(*credenziale);
  auto piano = organizer::costruisci_piano(*assistente, profilo, *scelti, app.orologio());
  return risposta(piano, organizer::piano_in_json);
}

Risposta corpo_esegui_incrementale(const Applicazione& app) {
  auto esito = organizer::giro_incrementale(app);
  if (esito) sorveglianza::notifica_spostati(app, *esito);
  return risposta(esito, organizer::esito_esecuzione_in_json);
}

Esito<search::IndiceRicerca> corpo_aggiorna_indice_ricerca(
    const std::filesystem::path& cartella_dati,
    const std::function<std::vector<std::string>()>& radici_unita) {
  // Both readings come before the drive roots are asked for and before the rebuild starts, so a
  // move that happens during the rebuild shows as a change.
  const auto spostamenti = CONTATORE_SPOSTAMENTI.load();
  const bool in_corso = VELMASTO_IN_CORSO.load();
  auto indice = search::ricostruisci_indice(cartella_dati, radici_unita());
  if (!indice) return indice;
  // For example, a counter read as 5 before and 6 after marks the index stale, as does a run that
  // was active at either end, while the rebuilt index is still returned.
  if (in_corso || CONTATORE_SPOSTAMENTI.load() != spostamenti || VELMASTO_IN_CORSO.load()) {
    (void)search::segna_indice_datato(cartella_dati);
  }
  return indice;
}

namespace {

Risposta aggiorna_indice_ricerca(const Applicazione& app, const std::filesystem::path& dati) {
  auto nuovo = corpo_aggiorna_indice_ricerca(dati, app.radici_unita);
  if (!nuovo) return errore(nuovo.error());
  const std::size_t conteggio = nuovo->size();
  // The new index replaces the old one under its lock, so no search ever sees a half-swapped
  // index.
  auto scambiato =
      indice_state(app)->usa([&](search::IndiceRicerca& indice) { indice = std::move(*nuovo); });
  if (!scambiato) return errore(scambiato.error());
  // The answer is the record count, held at the largest 32-bit value when there are more records.
  return compatta(static_cast<std::uint32_t>(
      std::min<std::size_t>(conteggio, std::numeric_limits<std::uint32_t>::max())));
}

}  // namespace

void avvia_aggiorna_indice_ricerca(const Applicazione& app, Rispondi rispondi) {
  auto guardia = GuardiaFlag::prendi(INDICE_IN_AGGIORNAMENTO);
  if (!guardia) return consegna(rispondi, errore("Aggiornamento indice già in corso."));
  auto dati = app.cartella_dati();
  // The flag is released before the error is answered, so a retry made at once is not refused.
  if (!dati) {
    guardia.reset();
    return consegna(rispondi, errore(dati.error()));
  }
  // The flag travels with the task and is released before its answer, whatever happens.
  auto flag = std::make_shared<std::optional<GuardiaFlag>>(std::move(guardia));
  // Every copy of the job shares the one guard through the pointer, so a single reset releases it;
  // that reset runs even when the body throws, because protetto catches what the body raises.
  std::function<void()> lavoro = [app, dati = *dati, rispondi, flag] {
    Risposta r = protetto([&] { return aggiorna_indice_ricerca(app, dati); });
    flag->reset();
    consegna(rispondi, std::move(r));
  };
  // The job never ran when the start fails, so the flag is released here before the error is
  // answered.
  if (auto avviato = avvia_compito(lavoro); !avviato) {
    flag->reset();
    consegna(rispondi, errore(avviato.error()));
  }
}

}  // namespace velmasta::lib
