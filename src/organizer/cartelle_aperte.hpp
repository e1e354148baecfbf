#pragma once

// The folders that the moves of a run or an undo walk through, kept open between moves and
// bounded: each side of a move (where the file is taken from, where it goes) holds the folders
// of one root at a time, a few dozen at most.

#include <optional>
#include <string>
#include <vector>

#include "organizer/pezzi_percorso.hpp"
#include "platform/cartella_radice.hpp"
#include "platform/operazioni_file.hpp"
#include "platform/spostamento_sicuro.hpp"

namespace velmasta::organizer {

using fs::CartellaRadice;

// The two sides of a run's or an undo's moves: `Partenza` reaches the folder that holds the
// file (the first walk of each move), `Arrivo` the folder it goes to. Each side keeps the
// folders of one root at a time: a walk from another root first lets go of everything the
// last one kept. A walk that runs out of descriptors (EMFILE, ENFILE) lets go of every folder
// kept on both sides, but the last one the other side handed back, which the move under way
// may hold (closing it would let a later open reuse its number, and the move would act in
// another folder), and is tried once more.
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
  // The device of the folder that side's last walk handed back; see CartellaRadice::volume.
  std::optional<std::uint64_t> volume(fs::OperazioniFile& ops, Lato lato,
                                      const fs::EsitoCatena& catena);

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
