#pragma once

// Moving a user's file without ever replacing anything: the no-replace rename with its
// fallbacks, the verified copy across volumes, and the folder walk that refuses links.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

// What became of a move: done, or not done because something was already at the target.
enum class Posto { Fatto, Occupato };

// True only when nothing at all is at the path (not even a link); a probe that fails for
// another reason than "not found" counts as taken.
bool libero(OperazioniFile& ops, const stdfs::path& p);

// Renames without replacing. Where the file system cannot refuse to replace, a hard link and
// an unlink take its place, and where it has no hard links either, a check followed by a
// rename. The error is the failed call's errno (EXDEV: another volume).
EsitoOs<Posto> rinomina_esclusiva(OperazioniFile& ops, const stdfs::path& da, const stdfs::path& a);

// Creates the folder with any missing parents, following links.
EsitoOs<void> crea_cartelle_mancanti(OperazioniFile& ops, const stdfs::path& cartella);

// Flushes a folder's entry list to disk.
EsitoOs<void> sincronizza_cartella(OperazioniFile& ops, const stdfs::path& cartella);

enum class Catena { Pronta, Interrotta, Collegamento };

struct EsitoCatena {
  Catena catena = Catena::Pronta;
  int errore = 0;  // the failed call's errno when Interrotta
};

// Walks from `radice` (which may itself be a link) through `nomi`, opening each level without
// following a link and creating a level that is missing; `creata` hears the full path of each
// folder made here. Stops at a link (Collegamento) or at any other failure (Interrotta).
EsitoCatena prepara_cartelle(OperazioniFile& ops, const stdfs::path& radice,
                             const std::vector<std::string>& nomi,
                             const std::function<void(const stdfs::path&)>& creata);

// A name for a temporary copy file of this process, new at each call.
std::string nome_provvisorio();

// What a copy tells its caller's in-flight record before each step that a crash could leave
// half done, so that the next start can settle it. A failure stops the copy.
class TracciaCopia {
 public:
  virtual ~TracciaCopia() = default;
  // The agreed temporary name was taken: the copy is about to create this one instead.
  virtual Esito<void> altro_provvisorio(const stdfs::path& provvisorio) = 0;
  // The temporary file is whole and about to be renamed into place; by this identity the copy
  // is known as ours there.
  virtual Esito<void> provvisorio_pronto(const Metadati& copia) = 0;
};

// Moves a file to another volume: a copy into the new temporary file `provvisorio` beside `a`
// (another new name when that one is taken), flushed, given the source's times and permission
// bits, renamed into place without replacing, and only then the source removed. The copy is
// complete when it holds as many bytes as the open source's size and the source's identity,
// size, modification and change times, read from its open handle, are the same after copying
// as before; just before the removal the source's path must still name that same version,
// otherwise the copy is taken back ("copia incompleta"). A source that can no longer be found
// by path after a complete copy leaves the copy as the file: the move is done. When the removal
// fails, the copy is taken back only while the source is still there. On every other failure
// the source stays and only what this call created is removed. Texts: "copia fallita: {}",
// "copia incompleta", "originale non rimosso: {}".
Esito<Posto> copia_verificata(OperazioniFile& ops, const stdfs::path& da, const stdfs::path& a,
                              const stdfs::path& provvisorio, TracciaCopia& traccia);

}  // namespace velmasta::fs
