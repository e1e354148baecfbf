#pragma once

// The exclusion filter that plan building and the incremental pass apply to scan results:
// fixed folder names and the profile's own exclusions, matched against path components.

#include <string>
#include <string_view>
#include <vector>

#include "base/percorsi.hpp"
#include "search/file_record.hpp"

namespace velmasta::search {

// Split at every separator of the rules (on disk on Linux only "/", as text "/" and "\"), each
// piece lower-cased; empty pieces stay.
std::vector<std::string> collect_lowercase_path_pieces(
    std::string_view percorso, percorsi::Regole regole = percorsi::Regole::Disco);

// `percorso` is a scanned file's path, a name on disk; the profile's exclusions are texts the
// user wrote and are split at "/" and "\" whatever the rules.
bool is_excluded_path(std::string_view percorso, const std::vector<std::string>& escludi,
                      percorsi::Regole regole = percorsi::Regole::Disco);

// The same test for many paths, the exclusions split once.
class EsclusioniProfilo {
 public:
  explicit EsclusioniProfilo(const std::vector<std::string>& escludi);
  bool esclude(std::string_view percorso, percorsi::Regole regole = percorsi::Regole::Disco) const;

 private:
  std::vector<std::string> parti_;
};

// The records whose path is not excluded, in their order.
std::vector<FileRecord> escludi_file_profilo(std::vector<FileRecord> records,
                                             const std::vector<std::string>& escludi);

}  // namespace velmasta::search
