#pragma once

// The search index's two files in the data folder: "indice_ricerca.json" (every record, one
// compact JSON array, written only by a rebuild) and "indice_ricerca.stato.json" (when the
// index was last rebuilt and whether files were moved since).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/sistema.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::search {

inline constexpr const char* FILE_INDICE = "indice_ricerca.json";
inline constexpr const char* FILE_INDICE_TMP = "indice_ricerca.json.tmp";
inline constexpr const char* FILE_STATO_INDICE = "indice_ricerca.stato.json";
inline constexpr const char* FILE_STATO_INDICE_TMP = "indice_ricerca.stato.json.tmp";

struct StatoIndiceFile {
  std::uint64_t aggiornato_il = 0;  // Unix seconds of the last rebuild; 0 for a bare stale mark
  bool datato = false;              // files moved or restored since
  bool operator==(const StatoIndiceFile&) const = default;
};

json::Valore stato_indice_file_in_json(const StatoIndiceFile& s);
Esito<StatoIndiceFile> stato_indice_file_da_json(const json::Valore& v);

// Writes `byte` to the temporary file and renames it over the target; the temporary file is
// flushed first and removed again when a step fails.
Esito<void> scrivi_e_rinomina(const std::filesystem::path& target,
                              const std::filesystem::path& temporaneo, std::string_view byte);

// The stored index; empty, silently, when the file is missing, unreadable or not a valid
// list of records.
IndiceRicerca carica_indice(const std::filesystem::path& cartella_dati);

// None when there is no usable state.
std::optional<StatoIndiceFile> carica_stato_indice(const std::filesystem::path& cartella_dati);

// The writers of the state file take one lock of the process, so that a stale mark never
// meets a rebuild's write of the same temporary file.
Esito<void> salva_stato_indice(const std::filesystem::path& cartella_dati,
                               const StatoIndiceFile& stato);
// Keeps the stored time (0 without a readable state) and sets `datato`.
Esito<void> segna_indice_datato(const std::filesystem::path& cartella_dati);

// Scans every root with no exclusion of its own, then the exempted folders the roots hold
// below a protected tree (radici_esenti), writes the index file, then a fresh state.
Esito<IndiceRicerca> ricostruisci_indice(
    const std::filesystem::path& cartella_dati, const std::vector<std::string>& radici,
    const sistema::ZoneProtette& zone = sistema::ZoneProtette::della_piattaforma());

}  // namespace velmasta::search
