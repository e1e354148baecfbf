#pragma once

// The reply of the index status command, worked out from what the shell gathers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "search/indice.hpp"

namespace velmasta::search {

// An index older than this many seconds is reported stale whatever its state file says.
inline constexpr std::uint64_t ETA_MASSIMA_INDICE = 21'600;

struct StatoIndiceRicerca {
  std::uint32_t conteggio = 0;
  std::optional<std::uint64_t> aggiornato_il;
  bool in_aggiornamento = false;
  bool datato = true;
  bool operator==(const StatoIndiceRicerca&) const = default;
};

// `conteggio`: records in memory (beyond 32 bits it reads as the 32-bit maximum); `stato`:
// the state file; `in_aggiornamento`: a rebuild runs; `adesso`: Unix seconds, 0 when the
// clock reads before 1970. A time stamp in the future counts as age 0.
StatoIndiceRicerca calcola_stato_indice_ricerca(std::size_t conteggio,
                                                const std::optional<StatoIndiceFile>& stato,
                                                bool in_aggiornamento, std::uint64_t adesso);

json::Valore stato_indice_ricerca_in_json(const StatoIndiceRicerca& s);
std::string serializza_stato_indice_ricerca(const StatoIndiceRicerca& s);  // compact

}  // namespace velmasta::search
