#pragma once

// Start-up recovery of runs that a crash cut short: the file each run or undo had in flight is
// settled from what is on disk, then the runs' line journals are folded into "diario.json" so
// that such a run can still be undone, and the files an undo had put back are remembered.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/operazioni_file.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/ripristinati.hpp"

namespace velmasta::records {

// The run that a line journal's bytes describe; nothing when they hold no move. Reading stops
// at the first bad line, keeping what came before it.
std::optional<VoceDiario> ricostruisci_voce(std::string_view byte);

// What settling a file in flight found.
struct InVoloSistemato {
  std::optional<MovimentoDiario> mossa;  // the move, when it counts as done
  // For an undo's move back that counts as done: the file at its old place, as it is now (as
  // the record has it when it cannot be looked at); none when nothing, or no file, is there.
  std::optional<FileRipristinato> rimesso;
  // False when something of ours may be left that this look could not see or remove: the
  // record must stay for the next start.
  bool finito = true;
};

// What an earlier start (or the run itself) made of a move in flight.
enum class Decisione {
  Nessuna,  // nothing: the disk alone decides
  Fatto,    // the journal names the run's move, or the undo's file is listed as put back
  Ignota,   // the store that would tell cannot be read now
};

// Fatto when an entry of "diario.json", or `voce`, holds a run's move, or when
// "ripristinati.json", or `lista`, names the file that an undo's move put back.
Decisione decisione_presa(const std::filesystem::path& cartella_dati, const FileInVolo& f,
                          const std::vector<FileRipristinato>& lista, const VoceDiario* voce,
                          fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Settles a file in flight from what is on disk. Its origin's folder and its target's are
// walked down from the roots its record names, as its writer walked them (links at and above a
// root followed, none below; from "/" for a record of an earlier build, whose origin is looked
// at by path). The move counts as not done only while the recorded file (by its identity) is
// still at its origin, or when its target's folder holds nothing at the target's name; in
// every other case (whatever stands at the target, whatever other file is now at the origin, a
// look that fails) it counts as done, so that the journal names it. When both the recorded file
// and our file equal to it byte for byte are there, the one left over goes: the target, or,
// once `prima` is Fatto, the origin. A temporary copy of ours goes once the file is whole
// elsewhere; when it is the only copy left (whole, its origin gone, its target's name free) it
// takes the target's name and the move is done. Any look that fails, and a decision that cannot
// be known, keeps the record for a later start. The same rules hold for an undo's move back.
InVoloSistemato sistema_in_volo(const FileInVolo& f,
                                fs::OperazioniFile& ops = fs::operazioni_di_sistema(),
                                Decisione prima = Decisione::Nessuna,
                                AnnotazioniInVolo* registro = nullptr);

// Settles every file left in flight, appends every left-behind run that "diario.json" does not
// hold yet (with the move its file in flight completed) and removes its line journal, its
// in-flight record and what an interrupted copy left; returns the number of runs appended.
// The files that an undo cut short had put back join "ripristinati.json", and its list goes;
// their moves, where nothing is left at the place the run put them, leave the run's entry (an
// entry left with no move goes). A record left alone (its journal folded, or put aside by an
// undo) whose move counts as done adds that move to its run's entry once (a new entry of that
// run when there is none), or its file put back to "ripristinati.json". A record whose move
// could not be settled whole stays for the next start. A journal or record locked by a process
// still running is left alone. A journal whose identifier "diario.json" holds already is folded
// under a new identifier unless that entry holds every move of it. Never fails.
std::uint32_t recupera_registri_orfani(const std::filesystem::path& cartella_dati,
                                       fs::OperazioniFile& ops = fs::operazioni_di_sistema());

}  // namespace velmasta::records
