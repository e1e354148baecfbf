#include "organizer/giro_incrementale.hpp"

#include <exception>
#include <variant>

#include "base/unicode.hpp"
#include "claude/assistente.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/costruzione_piano.hpp"
#include "organizer/file_in_uso.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/ripristinati.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "records/destinazione.hpp"
#include "records/impostazioni.hpp"
#include "records/notifica.hpp"
#include "records/profilo.hpp"
#include "records/ricordo.hpp"
#include "search/indice.hpp"
#include "search/scansione.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

namespace {

// What undo put back and nobody has touched since stays where the user wanted it, also while
// it is named only in a list or an in-flight record that an undo left for the next start. The
// store keeps only the entries whose file is still unchanged; a damaged store protects nothing.
// Every file of the data folder is reached through the pass's own calls, and one that cannot
// be read fails the pass before anything moves.
Esito<std::vector<search::FileRecord>> togli_ripristinati(const stdfs::path& dati,
                                                          std::vector<search::FileRecord> file,
                                                          fs::OperazioniFile& ops) {
  // The lists first: they are newer than the store.
  auto vive = records::rimessi_lasciati(dati, ops);
  if (!vive) return errore(vive.error());
  auto voci = records::ripristinati_leggibili(dati, ops);
  if (!voci) return errore(voci.error());
  if (!voci->empty()) {
    auto rimaste = pota_ripristinati(*voci, ops);
    if (rimaste.size() != voci->size()) (void)scrivi_ripristinati(dati, rimaste, ops);
    vive->insert(vive->end(), rimaste.begin(), rimaste.end());
  }
  return escludi_ripristinati(std::move(file), *vive);
}

// The scan of the configured scope; of the files it found, only those that pass the gate of
// every file the program reads or moves, before anything is planned.
search::EsitoScansione scansione_vagliata(const AmbitoPiano& ambito, const stdfs::path& dati,
                                          const records::Impostazioni& impostazioni) {
  auto scansione = search::scansiona_sorgenti(impostazioni, ambito.radici, dati);
  scansione.file = vaglia_file(std::move(scansione.file), ambito);
  return scansione;
}

Esito<EsitoEsecuzione> giro(const Applicazione& app, fs::OperazioniFile& ops) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  auto struttura = carica_struttura(*dati);
  auto profilo = records::leggi_profilo(*dati);
  if (!profilo) return errore(profilo.error());
  auto impostazioni = records::leggi_impostazioni(*dati);
  if (!impostazioni) return errore(impostazioni.error());

  std::optional<std::string> desktop;
  if (auto d = app.cartella_desktop()) desktop = fs::testo_percorso(*d);
  auto conflitto = records::verifica_destinazione(
      impostazioni->sorgenti, impostazioni->destinazione, desktop, impostazioni->tutto_il_pc);

  const std::string radice = records::destinazione_in_uso(*impostazioni);
  if (!*profilo || !struttura || radice.empty()) return EsitoEsecuzione{};
  if (unicode::rifila(struttura->destinazione) != radice) {
    return errore(
        "La cartella dove metto i file è cambiata: apri Velmasta e rifai la configurazione.");
  }
  if (!std::holds_alternative<records::Nessuno>(conflitto)) return EsitoEsecuzione{};

  auto ambito = ambito_delle_impostazioni(app, *impostazioni, *dati, (*profilo)->escludi);
  auto scansione = scansione_vagliata(ambito, *dati, *impostazioni);
  std::vector<std::string> sconosciute(scansione.estensioni_sconosciute.begin(),
                                       scansione.estensioni_sconosciute.end());
  if (auto avviso = records::aggiorna_ricordo_estensioni(*dati, sconosciute)) {
    records::invia_notifica(app, *avviso);
  }
  auto fuori = togli_ripristinati(*dati, std::move(scansione.file), ops);
  if (!fuori) return errore(fuori.error());
  // A file still being written waits: the watch sees it again once it has settled.
  auto file =
      togli_file_in_uso(std::move(*fuori), app.orologio_preciso, fs::operazioni_di_sistema());
  if (file.empty()) return EsitoEsecuzione{};

  if (!app.credenziale || !app.crea_assistente) {
    return errore("servizi del modello non collegati");
  }
  auto credenziale = app.credenziale(*dati);
  if (!credenziale) return errore(credenziale.error());
  auto assistente = app.crea_assistente(*credenziale);

  std::uint64_t creato = app.orologio();
  // A folder the mover would refuse under this root is neither planned nor stored again.
  auto in_uso = cartelle_sicure(struttura->cartelle, radice);
  // A pass whose every request failed says so, so that the user learns that the service is
  // down; one that got any answer carries out what was answered.
  auto piano = componi_piano(*assistente, **profilo, file, in_uso, creato);
  if (!piano) return errore(piano.error());
  piano->cartelle = cartelle_sicure(std::move(piano->cartelle), radice);
  auto esito = esegui_e_registra(*dati, *piano, radice, ambito.radici, creato, ops);
  if (!esito) return errore(esito.error());

  auto unite = unisci_cartelle(in_uso, piano->cartelle);
  if (unite != struttura->cartelle) {
    (void)salva_struttura(*dati, {unite, struttura->destinazione, struttura->creato});
  }
  if (esito->spostati != 0) (void)search::segna_indice_datato(*dati);
  return esito;
}

}  // namespace

Esito<EsitoEsecuzione> giro_incrementale(const Applicazione& app, fs::OperazioniFile& ops) {
  auto guardia = GuardiaVelmasto::prendi();
  if (!guardia) return EsitoEsecuzione{};
  // The guard clears the flag on every way out; an unexpected failure becomes the pass's error.
  try {
    return giro(app, ops);
  } catch (const std::exception& e) {
    return errore(std::string("errore interno: ") + e.what());
  } catch (...) {
    return errore("errore interno");
  }
}

}  // namespace velmasta::organizer
