#pragma once

// Start-up recovery of runs that a crash cut short: the file each run or undo had in flight is
// settled from what is on disk, then the runs' line journals are folded into "diario.json" so
// that such a run can still be undone, and the files an undo had put back are remembered.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/operazioni_file.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"

namespace velmasta::records {

// The run that a line journal's bytes describe; nothing when they hold no move. Reading stops
// at the first bad line, keeping what came before it.
std::optional<VoceDiario> ricostruisci_voce(std::string_view byte);

// Settles a file in flight from what is on disk. Origin gone and the target there with the
// origin's size and time (or as the very file or copy that the move made): the move happened,
// and its journal record comes back. Origin and target both there, the target ours (a hard
// link to the origin or the copy renamed into place) and equal byte for byte: the target goes
// and the file stays at its origin. In every case the temporary copy goes when it is still
// ours and the file is whole elsewhere. The same rules hold for an undo's move back.
std::optional<MovimentoDiario> sistema_in_volo(
    const FileInVolo& f, fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Settles every file left in flight, appends every left-behind run that "diario.json" does not
// hold yet (with the move its file in flight completed) and removes its line journal, its
// in-flight record and what an interrupted copy left; returns the number of runs appended.
// The files that an undo cut short had put back join "ripristinati.json", and its list goes.
// A journal or record locked by a process still running is left alone. A journal whose
// identifier "diario.json" holds already is folded under a new identifier unless that entry
// holds every move of it. Never fails.
std::uint32_t recupera_registri_orfani(const std::filesystem::path& cartella_dati,
                                       fs::OperazioniFile& ops = fs::operazioni_di_sistema());

}  // namespace velmasta::records
