/*
 * Loads and saves the search index file and its small state file in the data folder, and rebuilds
 * the index from a scan of the roots. Every write goes through a temporary file that replaces the
 * target. The two writers of the state share one mutex for the whole process, so a stale mark's
 * read and rewrite of the state cannot interleave with a rebuild's state write. A rebuild writes
 * the index file first and saves the fresh state only after that write succeeds.
 */
#include "search/indice.hpp"

#include <mutex>

#include "platform/file.hpp"
#include "platform/mappa.hpp"
#include "platform/orologio.hpp"
#include "search/cammino.hpp"
#include "search/lettore_indice.hpp"
#include "search/scansione.hpp"

namespace velmasta::search {

namespace stdfs = std::filesystem;

namespace {

// A function-local static, so one mutex is created on first use and shared by every caller in the
// process.
std::mutex& blocco_stato() {
  static std::mutex blocco;
  return blocco;
}

// Callers hold the lock of blocco_stato; the folder is created first so the temporary file can be
// written even on a first run.
Esito<void> scrivi_stato(const stdfs::path& dati, const StatoIndiceFile& stato) {
  if (auto r = fs::crea_cartelle(dati); !r) return r;
  return scrivi_e_rinomina(dati / FILE_STATO_INDICE, dati / FILE_STATO_INDICE_TMP,
                           json::scrivi_compatto(stato_indice_file_in_json(stato)));
}

}  // namespace

json::Valore stato_indice_file_in_json(const StatoIndiceFile& s) {
  json::Valore v = json::Valore::object();
  v["aggiornato_il"] = s.aggiornato_il;
  v["datato"] = s.datato;
  return v;
}

Esito<StatoIndiceFile> stato_indice_file_da_json(const json::Valore& v) {
  StatoIndiceFile s;
  auto letto = json::leggi_oggetto(
      v, "struct StatoIndiceFile",
      {{"aggiornato_il", json::in(s.aggiornato_il)}, {"datato", json::in(s.datato)}});
  if (!letto) return errore(letto.error());
  return s;
}

Esito<void> scrivi_e_rinomina(const stdfs::path& target, const stdfs::path& temporaneo,
                              std::string_view byte) {
  return fs::scrivi_store(target, temporaneo, byte);
}

IndiceRicerca carica_indice(const stdfs::path& cartella_dati) {
  // The reader checks the text's UTF-8 itself.
  auto file = fs::FileMappato::apri_se_presente(cartella_dati / FILE_INDICE);
  // An error while opening and a missing file both give the empty index, and so does a text that
  // fails to parse on the next line.
  if (!file || !*file) return {};
  auto indice = leggi_indice_compatto((*file)->byte());
  return indice ? std::move(*indice) : IndiceRicerca{};
}

std::optional<StatoIndiceFile> carica_stato_indice(const stdfs::path& cartella_dati) {
  auto testo = fs::leggi_testo_se_presente(cartella_dati / FILE_STATO_INDICE);
  // A read error, a missing file and invalid JSON all end as no state.
  if (!testo || !*testo) return std::nullopt;
  auto stato = json::leggi_testo<StatoIndiceFile>(**testo, stato_indice_file_da_json);
  if (!stato) return std::nullopt;
  return *stato;
}

Esito<void> salva_stato_indice(const stdfs::path& cartella_dati, const StatoIndiceFile& stato) {
  std::lock_guard blocco(blocco_stato());
  return scrivi_stato(cartella_dati, stato);
}

Esito<void> segna_indice_datato(const stdfs::path& cartella_dati) {
  std::lock_guard blocco(blocco_stato());
  auto letto = carica_stato_indice(cartella_dati);
  // The lock is held across the read and the write, so a concurrent salva_stato_indice cannot land
  // between them and then be overwritten with the old time.
  return scrivi_stato(cartella_dati, {letto ? letto->aggiornato_il : 0, true});
}

Esito<IndiceRicerca> ricostruisci_indice(const stdfs::path& cartella_dati,
                                         const std::vector<std::string>& radici,
                                         const sistema::ZoneProtette& zone) {
  // Every root is scanned with the sentinel that excludes nothing; only the protected zones
  // restrict the walk.
  std::vector<FileRecord> records =
      cammina_radici(radici, FiltroVoci::dei_luoghi({std::string(NESSUNA_ESCLUSIONE)}, zone)).file;
  if (auto r = fs::crea_cartelle(cartella_dati); !r) return errore(r.error());
  auto scritto = scrivi_e_rinomina(cartella_dati / FILE_INDICE, cartella_dati / FILE_INDICE_TMP,
                                   serializza_lista_file_record(records));
  if (!scritto) return errore(scritto.error());
  // If this fails, the new index file stays in place but the error is returned instead of the
  // index.
  if (auto r = salva_stato_indice(cartella_dati, {adesso_secondi(), false}); !r) {
    return errore(r.error());
  }
  return IndiceRicerca(records);
}

}  // namespace velmasta::search
