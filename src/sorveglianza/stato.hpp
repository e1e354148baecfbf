#pragma once

// The slot of the running folder watch, shared by start-up, the commands and the watch's own
// (re)start.
//
// Use from the commands (lock `mutex` for as long as the watch is looked at):
// - `stato_sorveglianza_reale`: `if (s->sorveglianza)` a watch runs, and
//   `s->sorveglianza->non_raggiungibili()` are the source folders it cannot see now (it takes
//   the watch's own lock inside this one).
// - `annulla_ultimo`, before restoring anything: `if (s->sorveglianza)
//   ignora_percorsi_fino_a(*s->sorveglianza->stato, percorsi, std::chrono::steady_clock::now()
//   + std::chrono::seconds(30))`; that takes the watch's own lock inside this one, the one
//   allowed order.
// - Only `avvia_sorveglianza` stores or ends a watch.
// A thread holds at most one of this lock and the IndiceState lock at a time.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/applicazione.hpp"
#include "sorveglianza/sorveglianza.hpp"

namespace velmasta::sorveglianza {

struct SorveglianzaState {
  // Users go on after a thread failed inside the lock, so it keeps no broken mark.
  std::mutex mutex;
  std::optional<Sorveglianza> sorveglianza;  // empty while no watch runs
};

// Registers the empty slot in the handle's managed state (start-up); false when it is there.
bool registra_stato_sorveglianza(const Applicazione& app);

// The registered slot; an empty one is registered first when start-up has not done it.
std::shared_ptr<SorveglianzaState> stato_sorveglianza(const Applicazione& app);

}  // namespace velmasta::sorveglianza
