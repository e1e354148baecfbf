#pragma once

// A root folder of a walk down to a user's file, as the run, the undo and the start-up recovery
// all reach it: links above the root and at it are followed (a destination may well be a link
// to another disk), none below it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/operazioni_file.hpp"
#include "platform/pezzi_percorso.hpp"
#include "platform/spostamento_sicuro.hpp"

namespace velmasta::fs {

// The root, opened when first needed and kept.
class CartellaRadice {
 public:
  // With `crea_se_manca`, a root that is missing is made, with its parents, when it is opened;
  // the walk's `creata` then hears of the root (not of its parents).
  explicit CartellaRadice(std::string percorso, bool crea_se_manca = false);
  const std::string& percorso() const { return percorso_; }
  bool crea_se_manca() const { return crea_se_manca_; }
  // The open folder that holds the path of `pezzi`, which lies below this root, walked down
  // from it; with `crea`, missing folders below the root are made (with the user's umask) and
  // `creata` hears of each. The folder stays open until this root's next walk. A root that is
  // missing, or is no folder, ends the walk as Interrotta with its errno.
  EsitoCatena cartella_di(OperazioniFile& ops, const Pezzi& pezzi, bool crea,
                          const CartellaCreata& creata = {});
  // The same for the folder `nomi` below this root.
  EsitoCatena cartella(OperazioniFile& ops, const std::vector<std::string>& nomi, bool crea,
                       const CartellaCreata& creata = {});
  // Closes every folder kept, the root's own descriptor included, but `tenuta` (a folder a
  // walk handed back that is still in use; -1 for none).
  void lascia(int tenuta = -1);
  // The device of the folder a walk from this root handed back (the deepest one it reached,
  // when a name on the way is missing); none when it cannot be looked at.
  std::optional<std::uint64_t> volume(OperazioniFile& ops, const EsitoCatena& catena);

 private:
  EsitoCatena apri(OperazioniFile& ops, const CartellaCreata& creata);
  std::string percorso_;
  bool crea_se_manca_ = false;
  std::size_t livelli_ = 0;  // the root's own pieces
  std::optional<DescrittoreAperto> fd_;
  std::optional<std::uint64_t> volume_;  // the open root's device, once looked at
  Discesa discesa_;
};

// Whether the disk that a place was written on is there, as the walk from `radice` down to the
// place's folder found it. Via (away) when the deepest folder that is there on the way (the
// place's folder itself, the one where a name on the way is missing, or, with the root gone,
// the nearest folder above the root) lies on another file system than the one marked
// `marchio`: a mount point left empty, a root missing under a mount point, a mount point
// removed. A folder missing on that very file system is missing: Presente. Without a mark
// nothing tells a disk away from a folder deleted, and the disk counts as there. Ignoto when
// the walk met a link or a failure, or the folder or its mark cannot be looked at.
enum class Disco { Presente, Via, Ignoto };
Disco disco_della_cartella(OperazioniFile& ops, CartellaRadice& radice, const EsitoCatena& catena,
                           const std::optional<std::string>& marchio);

}  // namespace velmasta::fs
