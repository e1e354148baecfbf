#pragma once

// The skip rule of the walk: an entry is dropped when it is a protected system folder or lies
// at or below an excluded path.

#include <string>
#include <string_view>
#include <vector>

#include "base/percorsi.hpp"
#include "platform/identita.hpp"
#include "platform/sistema.hpp"

namespace velmasta::search {

class FiltroVoci {
 public:
  // Paths of the walk are names on disk; the text rules serve the Windows examples. The
  // platform's zones are taken as they are now.
  explicit FiltroVoci(std::string_view escluso, percorsi::Regole regole = percorsi::Regole::Disco);

  // The rule of an organising scan, whose excluded places (the destination, the data folder)
  // are left out by their texts and by what they are on disk: a folder that is one of them by
  // device and inode, a root that lies in one of them by its real path.
  static FiltroVoci dei_luoghi(const std::vector<std::string>& esclusi);
  static FiltroVoci dei_luoghi(const std::vector<std::string>& esclusi, sistema::ZoneProtette zone);

  const sistema::ZoneProtette& zone() const { return zone_; }

  // The whole rule for one path (filtra_voci_scansione).
  bool scarta(std::string_view percorso) const;

  // Whether, below a folder that passed the rule, each entry's test depends on its own name
  // alone: the folder has at least two components and as many as the excluded path and the
  // deepest protected tree, and under the text rules its text does not start with two
  // separators (a share prefix that a further name would change). The walk then spares itself
  // the whole path's split at every entry.
  bool figli_per_nome(std::string_view cartella) const;

  // The rule for an entry of such a folder, from its name.
  bool scarta_nome(std::string_view nome) const;

  // At or below an excluded path, component by component: the drive prefix without regard
  // to letter case, every other component byte for byte.
  bool sotto_escluso(std::string_view percorso) const;

  // Whether the walk must read each folder's device and inode (one stat per folder met).
  bool per_identita() const { return !identita_.empty(); }
  bool identita_esclusa(const fs::Identita& cartella) const;
  // A root that is, or lies in, an excluded place as it really is on disk.
  bool radice_esclusa(std::string_view radice) const;

 private:
  using Componenti = std::vector<percorsi::Componente>;
  FiltroVoci(std::vector<Componenti> esclusi, percorsi::Regole regole, sistema::ZoneProtette zone);

  percorsi::Regole regole_;
  std::vector<Componenti> esclusi_;
  sistema::ZoneProtette zone_;
  std::size_t componenti_massimi_ = 0;  // of the longest excluded path and the deepest tree
  std::vector<fs::Identita> identita_;
  std::vector<Componenti> reali_;
};

}  // namespace velmasta::search
