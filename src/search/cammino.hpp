#pragma once

// The recursive walk of one root on the host's file system.

#include <string>
#include <string_view>
#include <vector>

#include "search/file_record.hpp"
#include "search/filtro_voci.hpp"

namespace velmasta::search {

// Walks the root depth first, each folder's entries in the order the file system lists them;
// records the files of known kinds and collects the unhandled extensions. Errors become
// diagnostic lines on standard error, in walk order. Folders are listed in parallel; the
// result keeps the walk order.
EsitoScansione cammina(std::string_view radice, const FiltroVoci& filtro);

// The exempted folders of the filter's zones that a root holds below a protected tree, which
// the root's walk drops before reaching them, in the zones' order: each once, with no link
// and no excluded folder on the way down from the root, and none that a root, or another
// of them, reaches by its own walk. Below "/", /tmp is passed over as the walk does.
std::vector<std::string> radici_esenti(const std::vector<std::string>& radici,
                                       const FiltroVoci& filtro);

// The walks of the roots in their order, then of their exempted folders (radici_esenti).
EsitoScansione cammina_radici(const std::vector<std::string>& radici, const FiltroVoci& filtro);

}  // namespace velmasta::search
