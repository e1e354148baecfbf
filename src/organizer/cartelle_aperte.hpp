#pragma once

// The folders that the moves of a run or an undo walk through, kept open between moves and
// bounded: each side of a move (where the file is taken from, where it goes) holds the folders
// of one root at a time, a few dozen at most.

#include <optional>
#include <string>
#include <vector>

#include "organizer/pezzi_percorso.hpp"
#include "platform/operazioni_file.hpp"
#include "platform/spostamento_sicuro.hpp"

namespace velmasta::organizer {

// A root folder of a walk, opened when first needed and kept: links above it and at it are
// followed, none below it.
class CartellaRadice {
 public:
  // With `crea_se_manca`, a root that is missing is made, with its parents, when it is opened;
  // the walk's `creata` then hears of the root (not of its parents).
  explicit CartellaRadice(std::string percorso, bool crea_se_manca = false);
  const std::string& percorso() const { return percorso_; }
  bool crea_se_manca() const { return crea_se_manca_; }
  // The open folder that holds the path of `pezzi`, which lies below this root, walked down
  // from it; with `crea`, missing folders below the root are made (with the user's umask) and
  // `creata` hears of each. The folder stays open until this root's next walk.
  fs::EsitoCatena cartella_di(fs::OperazioniFile& ops, const Pezzi& pezzi, bool crea,
                              const fs::CartellaCreata& creata = {});
  // The same for the folder `nomi` below this root.
  fs::EsitoCatena cartella(fs::OperazioniFile& ops, const std::vector<std::string>& nomi, bool crea,
                           const fs::CartellaCreata& creata = {});
  // Closes every folder kept, the root's own descriptor included, but `tenuta` (a folder a
  // walk handed back that is still in use; -1 for none).
  void lascia(int tenuta = -1);

 private:
  fs::EsitoCatena apri(fs::OperazioniFile& ops, const fs::CartellaCreata& creata);
  std::string percorso_;
  bool crea_se_manca_ = false;
  std::size_t livelli_ = 0;  // the root's own pieces
  std::optional<fs::DescrittoreAperto> fd_;
  fs::Discesa discesa_;
};

// The two sides of a run's or an undo's moves: `Partenza` reaches the folder that holds the
// file (the first walk of each move), `Arrivo` the folder it goes to. Each side keeps the
// folders of one root at a time: a walk from another root first lets go of everything the
// last one kept. A walk that runs out of descriptors (EMFILE, ENFILE) lets go of every folder
// kept on both sides, but the one the move under way holds on the other side (closing that one
// would let a later open reuse its number, and the move would act in another folder), and is
// tried once more.
class LatiMossa {
 public:
  enum Lato { Partenza = 0, Arrivo = 1 };

  // The open folder that holds `pezzi` (a path strictly below `radice`), walked down from
  // `radice`; see CartellaRadice for `crea_radice`, `crea` and `creata`.
  fs::EsitoCatena cartella_di(fs::OperazioniFile& ops, Lato lato, const std::string& radice,
                              bool crea_radice, const Pezzi& pezzi, bool crea,
                              const fs::CartellaCreata& creata = {});
  // The same for the folder `nomi` below `radice`.
  fs::EsitoCatena cartella(fs::OperazioniFile& ops, Lato lato, const std::string& radice,
                           bool crea_radice, const std::vector<std::string>& nomi, bool crea,
                           const fs::CartellaCreata& creata = {});

 private:
  struct Parte {
    std::optional<CartellaRadice> radice;
    int tenuta = -1;  // the folder its last walk handed back
  };
  template <class Cammino>
  fs::EsitoCatena cammina(Lato lato, const std::string& radice, bool crea_radice,
                          Cammino&& cammino);
  Parte parti_[2];
};

}  // namespace velmasta::organizer
