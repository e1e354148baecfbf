#pragma once

// The protected system folders and the clash test between destination and sources.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/percorsi.hpp"
#include "platform/sistema.hpp"

namespace velmasta::records {

// True when the path is, or lies under, a protected system folder (any component, compared
// lower-cased, equal to one of the protected names; on Linux also the system trees and
// hidden components). A path on disk takes its components by the disk's rules (on Linux a
// backslash belongs to a name); a folder the page wrote, and the Windows examples, by the
// text rules.
bool is_cartella_di_sistema(std::string_view percorso,
                            percorsi::Regole regole = percorsi::Regole::Disco);
// The same with the platform's part taken from the given zones.
bool is_cartella_di_sistema(std::string_view percorso, percorsi::Regole regole,
                            const sistema::ZoneProtette& zone);

struct DentroSorgente {
  std::string sorgente;  // the source entry exactly as written
  bool operator==(const DentroSorgente&) const = default;
};
struct SorgenteDentro {
  std::string sorgente;
  bool operator==(const SorgenteDentro&) const = default;
};
struct Coincide {
  std::string sorgente;
  bool operator==(const Coincide&) const = default;
};
struct Desktop {
  bool operator==(const Desktop&) const = default;
};
struct Nessuno {
  bool operator==(const Nessuno&) const = default;
};

using ConflittoDestinazione =
    std::variant<DentroSorgente, SorgenteDentro, Coincide, Desktop, Nessuno>;

ConflittoDestinazione verifica_destinazione(const std::vector<std::string>& sorgenti,
                                            std::string_view destinazione,
                                            const std::optional<std::string>& desktop,
                                            bool tutto_il_pc);

// The same test on the texts and then, when they do not clash, on what they are on disk: each
// path with its links resolved (a destination not yet created by its deepest existing
// folder), so that a link cannot hide a clash. The result carries the entry as written; an
// entry that cannot be resolved, or holds a control character, takes part as text only.
ConflittoDestinazione verifica_destinazione_reale(const std::vector<std::string>& sorgenti,
                                                  std::string_view destinazione,
                                                  const std::optional<std::string>& desktop,
                                                  bool tutto_il_pc);

}  // namespace velmasta::records
