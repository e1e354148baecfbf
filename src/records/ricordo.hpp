#pragma once

// The unknown-extension memory "estensioni_sconosciute.json": which unhandled extensions the
// user has been told about, and which ones the latest pass met.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::records {

struct Ricordo {
  std::vector<std::string> gia_dette;
  std::vector<std::string> ultime_viste;
  bool operator==(const Ricordo&) const = default;
};

inline constexpr const char* FILE_RICORDO = "estensioni_sconosciute.json";

json::Valore ricordo_in_json(const Ricordo& r);
// A missing key is an empty list.
Esito<Ricordo> ricordo_da_json(const json::Valore& v);

// The memory in `cartella`; any failure gives the empty memory.
Ricordo carica_ricordo(const std::filesystem::path& cartella);

// Merges the unhandled extensions of one pass (lower case, without the dot) into the memory,
// saves it, and returns the notice for the extensions never announced before. A failed save
// is reported on standard error and changes nothing else.
std::optional<std::string> aggiorna_ricordo_estensioni(const std::filesystem::path& cartella,
                                                       const std::vector<std::string>& estensioni);

}  // namespace velmasta::records
