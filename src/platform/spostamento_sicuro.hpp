#pragma once

// Moving a user's file without ever replacing anything: the no-replace rename with its
// fallbacks, the verified copy across volumes, and the folder walk that refuses links.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

// What became of a move: done, or not done because something was already at the target.
enum class Posto { Fatto, Occupato };

// True only when nothing at all is at the place (not even a link); a probe that fails for
// another reason than "not found" counts as taken.
bool libero(OperazioniFile& ops, const Luogo& p);

// Whether something is at the place (a link counts, and is not followed); a look that fails
// for another reason than "not found" is that failure's errno.
EsitoOs<bool> occupato(OperazioniFile& ops, const Luogo& p);

// Renames without replacing. Where the file system cannot refuse to replace, a hard link and
// an unlink take its place, and where it has no hard links either, a check followed by a
// rename; all of them act on the same places. The error is the failed call's errno (EXDEV:
// another volume).
EsitoOs<Posto> rinomina_esclusiva(OperazioniFile& ops, const Luogo& da, const Luogo& a);

// The same without the check: ENOTSUP where the file system has neither a rename that refuses
// to replace nor hard links, and nothing was done.
EsitoOs<Posto> rinomina_atomica(OperazioniFile& ops, const Luogo& da, const Luogo& a);

// How a walk ended: at its folder; at a name on the way that is missing or is not a folder
// (ENOENT, ENOTDIR); at a failure; at a link; or stopped by its listener.
enum class Catena { Pronta, Assente, Interrotta, Collegamento, Fermata };

struct EsitoCatena {
  Catena catena = Catena::Pronta;
  int errore = 0;  // the errno when Assente or Interrotta
  // The last folder of the chain, open, when Pronta (see Discesa); when Assente, the deepest
  // folder the walk reached, in which the name on the way is missing.
  int cartella = -1;
  std::optional<std::uint64_t> volume =
      std::nullopt;  // that folder's device, where the walk learnt it
};

// Hears the full path of each folder that a walk has just made; false stops the walk there.
using CartellaCreata = std::function<bool(const std::filesystem::path&)>;

// Walks down from an open root folder one level at a time, each level opened relative to the
// one above and never through a link. The folders it opened stay open, a few dozen at most
// (the least recently walked go first):
// a later walk through the same names checks, level by level from the root, that each name
// still leads to the very folder it opened (looked up without following a link) instead of
// opening it again, so a folder swapped since, for a link or anything else, is met as a fresh
// walk would meet it.
class Discesa {
 public:
  // The folder at the end of `nomi` below `radice` (whose path is `percorso_radice`). With
  // `crea`, a missing level is made (with `permessi`, less the umask) and `creata` hears of
  // it. Stops at a missing name or one that is no folder (Assente), at a link (Collegamento),
  // at a name that is not a plain one or any other failure (Interrotta), or when `creata` says
  // so (Fermata). The folder handed back is this object's
  // (the root itself when `nomi` is empty) and stays open until its next walk.
  EsitoCatena scendi(OperazioniFile& ops, int radice, const std::filesystem::path& percorso_radice,
                     const std::vector<std::string>& nomi, bool crea,
                     const CartellaCreata& creata = {},
                     std::uint32_t permessi = PERMESSI_CARTELLA_COMUNE);
  // Closes every folder kept but `tenuta` (a descriptor this object handed back that its
  // caller still uses; -1 for none).
  void dimentica(int tenuta = -1);

 private:
  struct Aperta {
    DescrittoreAperto fd;
    std::uint64_t volume = 0;
    std::uint64_t inode = 0;
    std::uint64_t uso = 0;  // when last walked through
  };
  // The folder `nome` below the open folder `sopra`, known by `chiave` (its names below the
  // root, each after a "/"): the kept one when the name still leads to it, else opened (or
  // made) afresh.
  EsitoCatena livello(OperazioniFile& ops, int sopra, const std::string& chiave,
                      const std::string& nome, const std::filesystem::path& percorso_radice,
                      bool crea, const CartellaCreata& creata, std::uint32_t permessi);
  void tieni(std::string chiave, Aperta aperta);
  int radice_ = -1;
  std::uint64_t passi_ = 0;
  std::map<std::string, Aperta> aperte_;
};

// The name tried when `nome` is taken: "fattura (2).pdf", "archivio.tar (2).gz", "LEGGIMI (2)",
// ".profile (2)" (a name whose only dot is its first character has no extension).
std::string nome_numerato(std::string_view nome, std::uint64_t n);

// Numbered names stop somewhere: past this many, the folder is not a place for the file.
inline constexpr std::uint64_t NUMERI_MASSIMI = 10'000;

// A name for a temporary copy file of run `id_run`, new at each call and never made by another
// process: what stands under it is the run's own.
std::string nome_provvisorio(std::string_view id_run);

// What a copy tells its caller's in-flight record before each step that a crash could leave
// half done, so that the next start can settle it. A failure stops the copy.
class TracciaCopia {
 public:
  virtual ~TracciaCopia() = default;
  // The agreed temporary name was taken: the copy is about to create one of this name beside
  // the target instead.
  virtual Esito<void> altro_provvisorio(const stdfs::path& provvisorio) = 0;
  // The temporary file is whole and about to be renamed into place; by this identity the copy
  // is known as ours there.
  virtual Esito<void> provvisorio_pronto(const Metadati& copia) = 0;
  // A file this copy made, at the target or under its temporary name, could not be removed
  // again (or not even looked at) and may still be on disk: `testo` is the file system's. What
  // was last told stays the only news of it.
  virtual void copia_rimasta(const std::string& testo) = 0;
};

// Moves a file to another volume: a copy into the new temporary file `provvisorio` beside `a`
// (in the same open folder as `a` when `a` names one; when that name is taken, the same name
// with a number after it), flushed, given the source's times and permission
// bits, renamed into place without replacing, and only then the source removed. The copy is
// complete when it holds as many bytes as the open source's size and the source's identity,
// size, modification and change times, read from its open handle, are the same after copying
// as before; the copy's folder must have been flushed with the copy under its name; just
// before the removal the source's path must still name that same version, otherwise the copy
// is taken back ("copia incompleta"). A source that can no longer be found by path after a
// complete copy leaves the copy as the file: the move is done. When the removal fails, the
// copy is taken back only while the source is still there. On every other failure the source
// stays and only what this call created is removed; what cannot be removed is told to
// `traccia` (a duplicate at worst). Texts: "copia fallita: {}", "copia incompleta",
// "originale non rimosso: {}".
// The source is opened, checked and removed at `da`, never through a link at `da` itself.
Esito<Posto> copia_verificata(OperazioniFile& ops, const Luogo& da, const Luogo& a,
                              const Luogo& provvisorio, TracciaCopia& traccia);

// Where nothing can be renamed without replacing: a new file made at `a` (Occupato when the
// name is taken, and nothing is done), given `da`'s bytes, times and permission bits and
// flushed with its folder, then `da` removed. On a failure before that removal, what this call
// made is removed again; when `da` cannot be removed, both stay. The error is the failed call's
// errno (EIO when the new file did not get every byte).
EsitoOs<Posto> ricopia_esclusiva(OperazioniFile& ops, const Luogo& da, const Luogo& a);

}  // namespace velmasta::fs
