/*
 * Answers the scan commands and stores the scan result and the plan in the data folder. The scans
 * collect file records from given roots, or from the configured scope, and answer them as a JSON
 * list. The stored scan file is the one plan building later reads back.
 */
#include "lib/comandi_scansione.hpp"

#include "lib/risposte.hpp"
#include "organizer/file_piano.hpp"
#include "platform/file.hpp"
#include "records/impostazioni.hpp"
#include "search/scansione.hpp"

namespace velmasta::lib {

namespace {

Risposta lista(const std::vector<search::FileRecord>& file) {
  return search::serializza_lista_file_record(file);
}

}  // namespace

// Records are appended in the order of the roots, and nothing removes records that two roots
// share; an empty list of roots answers an empty list.
Risposta scan_paths(const Applicazione&, const std::vector<std::string>& radici) {
  std::vector<search::FileRecord> tutti;
  for (const auto& radice : radici) {
    auto parte = search::scansiona_percorso(radice);
    tutti.insert(tutti.end(), std::make_move_iterator(parte.begin()),
                 std::make_move_iterator(parte.end()));
  }
  return lista(tutti);
}

Risposta scan_ambito(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  auto impostazioni = records::leggi_impostazioni(*dati);
  if (!impostazioni) return errore(impostazioni.error());
  // A scope with no destination is refused before any folder is walked.
  if (records::destinazione_in_uso(*impostazioni).empty()) {
    return errore("Impostazioni non configurate: manca la cartella di destinazione.");
  }
  std::vector<std::string> radici;
  // The drive roots are asked for only for a whole-computer scope; otherwise the settings' own
  // folders are scanned.
  if (impostazioni->tutto_il_pc) radici = app.radici_unita();
  return lista(search::scansiona_sorgenti(*impostazioni, radici, *dati).file);
}

Risposta list_drives(const Applicazione& app) { return compatta(app.radici_unita()); }

Risposta save_index(const Applicazione& app, const std::vector<search::FileRecord>& file) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  // The data folder is created first, so the first save works on a fresh install.
  if (auto fatto = fs::crea_cartelle(*dati); !fatto) return errore(fatto.error());
  const auto percorso = *dati / FILE_SCANSIONE;
  // Through a temporary file, like every store: cut short, the plan could not be built.
  auto scritto = fs::scrivi_store(percorso, search::serializza_lista_file_record_estesa(file));
  if (!scritto) return errore(scritto.error());
  // The answer is the stored file's path as text.
  return compatta(fs::testo_percorso(percorso));
}

Risposta save_plan(const Applicazione& app, const organizer::PianoVelmasto& piano) {
  return risposta(organizer::salva_piano(app, piano));
}

}  // namespace velmasta::lib
