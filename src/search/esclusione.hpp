#pragma once

// The exclusion filter that plan building and the incremental pass apply to scan results:
// fixed folder names and the profile's own exclusions, matched against path components.

#include <string>
#include <string_view>
#include <vector>

#include "search/file_record.hpp"

namespace velmasta::search {

// Split at every slash and backslash, each piece lower-cased; empty pieces stay.
std::vector<std::string> collect_lowercase_path_pieces(std::string_view percorso);

bool is_excluded_path(std::string_view percorso, const std::vector<std::string>& escludi);

// The records whose path is not excluded, in their order.
std::vector<FileRecord> escludi_file_profilo(std::vector<FileRecord> records,
                                             const std::vector<std::string>& escludi);

}  // namespace velmasta::search
