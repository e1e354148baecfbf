#pragma once

// The recursive walk of one root on the host's file system.

#include <string_view>

#include "search/file_record.hpp"
#include "search/filtro_voci.hpp"

namespace velmasta::search {

// Walks the root depth first, each folder's entries in the order the file system lists them;
// records the files of known kinds and collects the unhandled extensions. Errors become
// diagnostic lines on standard error, in walk order. Folders are listed in parallel; the
// result keeps the walk order.
EsitoScansione cammina(std::string_view radice, const FiltroVoci& filtro);

}  // namespace velmasta::search
