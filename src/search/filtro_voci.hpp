#pragma once

// The skip rule of the walk: an entry is dropped when it is a protected system folder or lies
// at or below the excluded path.

#include <string>
#include <string_view>
#include <vector>

#include "base/percorsi.hpp"

namespace velmasta::search {

class FiltroVoci {
 public:
  // Paths of the walk are names on disk; the text rules serve the Windows examples.
  explicit FiltroVoci(std::string_view escluso, percorsi::Regole regole = percorsi::Regole::Disco);

  // The whole rule for one path (filtra_voci_scansione).
  bool scarta(std::string_view percorso) const;

  // Whether, below a folder that passed the rule, each entry's test depends on its own name
  // alone: the folder has at least two components and as many as the excluded path, and under
  // the text rules its text does not start with two separators (a share prefix that a further
  // name would change). The walk then spares itself the whole path's split at every entry.
  bool figli_per_nome(std::string_view cartella) const;

  // The rule for an entry of such a folder, from its name.
  bool scarta_nome(std::string_view nome) const;

  // At or below the excluded path, component by component: the drive prefix without regard
  // to letter case, every other component byte for byte.
  bool sotto_escluso(std::string_view percorso) const;

 private:
  percorsi::Regole regole_;
  std::vector<percorsi::Componente> escluso_;
};

}  // namespace velmasta::search
