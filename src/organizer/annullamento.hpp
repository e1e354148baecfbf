#pragma once

// Undo of the newest run of the journal: its files go back, newest move first, the folders it
// made go when empty, and only then does the run leave "diario.json".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "organizer/ripristinati.hpp"
#include "platform/operazioni_file.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"

namespace velmasta::organizer {

struct ConflittoRipristino {
  std::string file;
  std::string motivo;
  bool operator==(const ConflittoRipristino&) const = default;
};

struct EsitoAnnullamento {
  std::uint32_t ripristinati = 0;
  std::vector<ConflittoRipristino> conflitti;  // newest move first
  bool operator==(const EsitoAnnullamento&) const = default;
};

// The reply form; the caller compacts it.
json::Valore esito_annullamento_in_json(const EsitoAnnullamento& e);

// Undoes the newest run, writes the journal back without it, then remembers the files put
// back in "ripristinati.json". Each file put back is listed at once in the undo's own list, so
// that an undo cut short is remembered all the same at the next start. A move leaves the
// journal only when the undo saw for itself that it is over (the file is gone from where the
// run put it, or something stands at its old place); a move that the disk or a link kept from
// going back stays in the journal as the newest run. When not one move could be reached,
// nothing is written and the error says so; so too, before anything is touched, when no file of
// the run can be found and its destination root is missing or empty (a disk not plugged in).
// The next undo of that run in this process lets what it keeps go only when it reaches nothing
// again or finds the destination missing again; any other ends the refusal, and keeps what it
// kept as every undo does. An undo stopped because one of its records could not be written
// keeps the whole run there and fails with the text. Errors: the journal's, "nessuna
// esecuzione da annullare", those two.
Esito<EsitoAnnullamento> annulla_ultima_esecuzione(
    const std::filesystem::path& cartella_dati,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Where the old places of a run's files are walked down from: the longest source that holds a
// place, else the home folder when it holds it, else "/".
struct RadiciOrigine {
  std::vector<std::string> sorgenti;  // the sources in use, or "/" for the whole computer
  std::optional<std::string> casa;
};

// What undoing one entry did.
struct AnnullamentoVoce {
  EsitoAnnullamento esito;
  // The moves that the disk or a link kept from going back, in journal order: their files are
  // still where the run put them.
  std::vector<records::MovimentoDiario> rimasti;
  // The text of the record that could not be written, after which nothing more moved.
  std::optional<std::string> interrotto;
};

// Moves back the files of one entry and removes its created folders that are empty again;
// every problem is a conflict or is ignored. Both the file where the run put it (below the
// entry's destination root) and its old place (below its root of `radici`) are reached one
// open folder at a time, never through a link. `rimessi` hears of each file put back, as it
// is then (as the move found it when it cannot be looked at), before the next move starts.
// Each move back is written to `in_volo` before it starts; once either record fails, no
// further file moves.
AnnullamentoVoce annulla_movimenti(const records::VoceDiario& voce, const RadiciOrigine& radici,
                                   records::AnnotazioniInVolo& in_volo,
                                   records::AnnotazioniRimessi& rimessi, fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
