/*
 * Registers and finds the application's single slot for the running folder watch.
 */
#include "sorveglianza/stato.hpp"

namespace velmasta::sorveglianza {

bool registra_stato_sorveglianza(const Applicazione& app) {
  return app.stato->registra(std::make_shared<SorveglianzaState>());
}

// If another thread registers in between, registra returns false and the second lookup finds that
// slot.
std::shared_ptr<SorveglianzaState> stato_sorveglianza(const Applicazione& app) {
  if (auto s = app.stato->trova<SorveglianzaState>()) return s;
  registra_stato_sorveglianza(app);
  return app.stato->trova<SorveglianzaState>();
}

}  // namespace velmasta::sorveglianza
