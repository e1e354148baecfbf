/*
 * Works out the index status reply from the record count, the state file, the rebuild flag and the
 * clock, then writes it as a JSON object or as its compact text.
 */
#include "search/stato_indice.hpp"

#include <algorithm>
#include <limits>

namespace velmasta::search {

StatoIndiceRicerca calcola_stato_indice_ricerca(std::size_t conteggio,
                                                const std::optional<StatoIndiceFile>& stato,
                                                bool in_aggiornamento, std::uint64_t adesso) {
  StatoIndiceRicerca s;
  s.conteggio = static_cast<std::uint32_t>(
      std::min<std::size_t>(conteggio, std::numeric_limits<std::uint32_t>::max()));
  s.in_aggiornamento = in_aggiornamento;
  // Without a state file, aggiornato_il stays empty and datato keeps its default of true.
  if (!stato) return s;
  s.aggiornato_il = stato->aggiornato_il;
  // The guard stops a future stamp from wrapping around. For example, now 30000 and stamp 5000
  // give age 25000, which is above 21600, so the index is stale.
  std::uint64_t eta = adesso > stato->aggiornato_il ? adesso - stato->aggiornato_il : 0;
  s.datato = stato->datato || eta > ETA_MASSIMA_INDICE;
  return s;
}

json::Valore stato_indice_ricerca_in_json(const StatoIndiceRicerca& s) {
  json::Valore v = json::Valore::object();
  v["conteggio"] = s.conteggio;
  v["aggiornato_il"] = s.aggiornato_il ? json::Valore(*s.aggiornato_il) : json::Valore(nullptr);
  v["in_aggiornamento"] = s.in_aggiornamento;
  v["datato"] = s.datato;
  return v;
}

std::string serializza_stato_indice_ricerca(const StatoIndiceRicerca& s) {
  return json::scrivi_compatto(stato_indice_ricerca_in_json(s));
}

}  // namespace velmasta::search
