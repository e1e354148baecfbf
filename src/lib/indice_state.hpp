#pragma once

// The search index in memory, shared by the search commands and the index rebuild, and the
// flag of a rebuild under way.
//
// Use from the commands:
// - `cerca_file`: `indice_state(app)->usa([&](const search::IndiceRicerca& i) { return
//   search::cerca_nell_indice(i, query, filtri); })`; the whole search runs under the lock.
// - `stato_indice_ricerca`: `usa` returning `i.size()`, and `INDICE_IN_AGGIORNAMENTO.load()`.
// - `aggiorna_indice_ricerca`: `GuardiaFlag::prendi(INDICE_IN_AGGIORNAMENTO)` first (nothing:
//   "Aggiornamento indice già in corso."); the guard travels with the task and is dropped only
//   after the new index has been swapped in with `usa([&](search::IndiceRicerca& i) { i =
//   std::move(nuovo); })`, so that whoever sees the flag clear also sees the new list. The
//   rebuild itself runs without the lock.
// Every `usa` of a marked lock fails with BLOCCO_AVVELENATO and does not touch the index.

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/esito.hpp"
#include "platform/applicazione.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::lib {

inline constexpr const char* BLOCCO_AVVELENATO = "poisoned lock: another task failed inside";

// Set while `aggiorna_indice_ricerca` rebuilds the index; take it with GuardiaFlag.
extern std::atomic<bool> INDICE_IN_AGGIORNAMENTO;

class IndiceState {
 public:
  explicit IndiceState(search::IndiceRicerca indice = {}) : indice_(std::move(indice)) {}

  // Runs `f(indice)` under the lock and returns what it returns. Once a user has left the lock
  // by an exception the lock stays marked: that exception goes on to its caller, and every
  // later use fails with BLOCCO_AVVELENATO without calling `f`.
  template <class F>
  auto usa(F&& f) -> Esito<std::invoke_result_t<F, search::IndiceRicerca&>> {
    using R = std::invoke_result_t<F, search::IndiceRicerca&>;
    std::lock_guard blocco(mutex_);
    if (avvelenato_) return errore(BLOCCO_AVVELENATO);
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(f)(indice_);
        return {};
      } else {
        return std::forward<F>(f)(indice_);
      }
    } catch (...) {
      avvelenato_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool avvelenato_ = false;
  search::IndiceRicerca indice_;
};

// Registers the index of start-up in the handle's managed state; false, and nothing changed,
// when one is registered already.
bool registra_indice_state(const Applicazione& app, search::IndiceRicerca indice);

// The registered index; an empty one is registered first when start-up has not done it.
std::shared_ptr<IndiceState> indice_state(const Applicazione& app);

}  // namespace velmasta::lib
