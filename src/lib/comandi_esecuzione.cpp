#include "lib/comandi_esecuzione.hpp"

#include <chrono>
#include <mutex>

#include "lib/risposte.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/esecuzione.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/routine_shell.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/flag.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "records/recupero.hpp"
#include "search/indice.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::lib {

namespace {

// Runs a step that moves files; when any moved, the search index is marked stale whatever
// the step's outcome, since a failure after the moves leaves them done.
template <class F>
auto segnando_indice(const std::filesystem::path& dati, F passo) {
  const auto prima = CONTATORE_SPOSTAMENTI.load();
  auto esito = passo();
  if (CONTATORE_SPOSTAMENTI.load() != prima) (void)search::segna_indice_datato(dati);
  return esito;
}

// The watch leaves alone, for 30 s, the places the newest run's files are about to return to.
void fai_ignorare_al_ritorno(const Applicazione& app, const std::filesystem::path& dati) {
  auto diario = records::leggi_diario(dati);
  if (!diario || diario->empty()) return;
  auto percorsi = organizer::percorsi_in_testo(diario->back().spostamenti);
  if (percorsi.empty()) return;
  auto s = sorveglianza::stato_sorveglianza(app);
  std::lock_guard blocco(s->mutex);
  if (!s->sorveglianza) return;
  sorveglianza::ignora_percorsi_fino_a(*s->sorveglianza->stato, percorsi,
                                       std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

// The scope the plan's origins must lie in; the profile's exclusions count as they do for
// plan building and the pass.
Esito<organizer::AmbitoPiano> ambito_di(const Applicazione& app,
                                        const records::Impostazioni& impostazioni,
                                        const std::filesystem::path& dati) {
  auto profilo = records::leggi_profilo(dati);
  if (!profilo) return errore(profilo.error());
  std::vector<std::string> escludi;
  if (*profilo) escludi = (*profilo)->escludi;
  return organizer::ambito_delle_impostazioni(app, impostazioni, dati, std::move(escludi));
}

}  // namespace

Risposta esegui_piano(const Applicazione& app, const organizer::PianoVelmasto& piano) {
  auto guardia = GuardiaVelmasto::prendi();
  if (!guardia) return errore("Velmasto già in corso, riprova tra poco.");
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  auto impostazioni = records::leggi_impostazioni(*dati);
  if (!impostazioni) return errore(impostazioni.error());
  const std::string radice = records::destinazione_in_uso(*impostazioni);
  if (radice.empty()) return errore("Nessuna destinazione impostata.");
  auto ambito = ambito_di(app, *impostazioni, *dati);
  if (!ambito) return errore(ambito.error());

  const std::uint64_t creato = app.orologio();
  auto vagliato = organizer::vaglia_piano(piano, *ambito);
  auto esito = segnando_indice(*dati, [&] {
    return organizer::esegui_e_registra(*dati, vagliato.piano, radice, ambito->radici, creato);
  });
  if (!esito) return errore(esito.error());
  esito->falliti = organizer::unisci_falliti(piano, vagliato.rifiuti, std::move(esito->falliti));

  auto salvata = organizer::salva_struttura(
      *dati, {organizer::cartelle_sicure(piano.cartelle, radice), radice, creato});
  if (!salvata) return errore(salvata.error());
  sorveglianza::avvia_sorveglianza(app);
  return compatta(organizer::esito_esecuzione_in_json(*esito));
}

Risposta annulla_ultimo(const Applicazione& app) {
  auto guardia = GuardiaVelmasto::prendi();
  if (!guardia) return errore("Velmasto in corso, attendi il termine prima di annullare.");
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  // Runs that a crash left in their line journals come first, as at start-up, so that the
  // newest run is the one undone.
  (void)records::recupera_registri_orfani(*dati);
  fai_ignorare_al_ritorno(app, *dati);
  auto esito = segnando_indice(*dati, [&] { return organizer::annulla_ultima_esecuzione(*dati); });
  return risposta(esito, organizer::esito_annullamento_in_json);
}

}  // namespace velmasta::lib
