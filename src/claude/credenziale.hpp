#pragma once

// Where the service credential comes from. There is no built-in one.

#include <filesystem>
#include <string>

#include "base/esito.hpp"

namespace velmasta::claude {

// VELMASTA_API_TOKEN when set and not blank; otherwise the first line, trimmed, of the file
// "credenziale" in the data folder, which must not be readable by group or others.
Esito<std::string> fornisci_credenziale(const std::filesystem::path& cartella_dati);

}  // namespace velmasta::claude
