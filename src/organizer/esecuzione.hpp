#pragma once

// The run of a plan: every planned file checked, placed and moved under the safety rules, with
// each created folder and each move journalled as it happens so that the run can be undone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "organizer/piano.hpp"
#include "platform/operazioni_file.hpp"
#include "records/in_volo.hpp"
#include "records/registro.hpp"

namespace velmasta::organizer {

struct SpostamentoFallito {
  std::string path;  // the plan's origin, unchanged
  std::string errore;
  bool operator==(const SpostamentoFallito&) const = default;
};

struct EsitoEsecuzione {
  std::uint32_t spostati = 0;
  std::vector<SpostamentoFallito> falliti;  // in plan order
  std::string id_run;
  bool operator==(const EsitoEsecuzione&) const = default;
};

// The reply form; the caller compacts it.
json::Valore esito_esecuzione_in_json(const EsitoEsecuzione& e);

// "run-{creato}-{n}": n the next value of the process's run counter that no run of the data
// folder has used; the file system's text when a name of the data folder cannot be looked at.
using records::nuovo_id_run;

// One run of the plan under the journal protocol: a run identifier of its own (the line
// journal is made new under it, another is taken when the name turns out to be taken), the
// line journal and the in-flight record opened before the first move, the run's entry in
// "diario.json" when something moved, and only then both files removed. The origins are
// reached from `sorgenti`, the roots of the plan's scope. Fails before moving anything when
// the root is not an absolute path free of "." and ".." pieces ("destinazione non sicura"),
// when "diario.json" cannot be read, no identifier can be chosen or either file cannot be
// opened, and after the moves when the journal entry cannot be appended (both files then stay
// for the recovery at the next start).
Esito<EsitoEsecuzione> esegui_e_registra(const std::filesystem::path& cartella_dati,
                                         const PianoVelmasto& piano, std::string_view radice,
                                         const std::vector<std::string>& sorgenti,
                                         std::uint64_t creato,
                                         fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// The mover: each planned file in plan order, refused or moved, every problem one entry of
// `falliti`. Each move is written to `in_volo` before it starts. The folders of each origin
// are walked down from the source in `sorgenti` that holds it, and those of each target from
// the root, at the moment the file moves and never through a link. Once a line of the journal
// or of the in-flight record could not be written, no further file moves: that file and every
// later one fail with the file system's text.
EsitoEsecuzione esegui_spostamenti(const PianoVelmasto& piano, std::string_view radice,
                                   const std::vector<std::string>& sorgenti,
                                   const std::string& id_run,
                                   records::RegistroSpostamenti& registro,
                                   records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
