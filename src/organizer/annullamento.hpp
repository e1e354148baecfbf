#pragma once

// Undo of the newest run of the journal: its files go back, newest move first, the folders it
// made go when empty, and only then does the run leave "diario.json".

#include <cstdint>
#include <filesystem>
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
// that an undo cut short is remembered all the same at the next start. Errors: the journal's,
// "nessuna esecuzione da annullare".
Esito<EsitoAnnullamento> annulla_ultima_esecuzione(
    const std::filesystem::path& cartella_dati,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Moves back the files of one entry and removes its created folders that are empty again;
// every problem is a conflict or is ignored. `rimessi` hears of each file put back, as it is
// then, before the next move starts. Each move back is written to `in_volo` before it starts.
EsitoAnnullamento annulla_movimenti(const records::VoceDiario& voce,
                                    records::AnnotazioniInVolo& in_volo,
                                    records::AnnotazioniRimessi& rimessi, fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
