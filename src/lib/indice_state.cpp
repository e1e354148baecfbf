/*
 * Holds the rebuild flag and finds, or first registers, the search index shared through the
 * application's managed state.
 */
#include "lib/indice_state.hpp"

namespace velmasta::lib {

std::atomic<bool> INDICE_IN_AGGIORNAMENTO{false};

bool registra_indice_state(const Applicazione& app, search::IndiceRicerca indice) {
  return app.stato->registra(std::make_shared<IndiceState>(std::move(indice)));
}

std::shared_ptr<IndiceState> indice_state(const Applicazione& app) {
  if (auto s = app.stato->trova<IndiceState>()) return s;
  // If another caller registers first, this one is refused, and trova returns whichever index was
  // stored.
  app.stato->registra(std::make_shared<IndiceState>());
  return app.stato->trova<IndiceState>();
}

}  // namespace velmasta::lib
