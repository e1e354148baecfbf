#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "sorveglianza/sorveglianza.hpp"

namespace velmasta::prova {

// Waits until the condition holds; false when it still does not after the limit. The limit
// is only there to end a test that is broken: on a loaded machine anything may take long.
template <class F>
bool attendi_finche(F condizione, std::chrono::seconds limite = std::chrono::seconds(60)) {
  auto fine = std::chrono::steady_clock::now() + limite;
  while (!condizione()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Ends the watch, if any, and waits for its thread to let go of it, so that no thread outlives
// the test's folders; false when it did not end.
inline bool termina(std::optional<sorveglianza::Sorveglianza>& s) {
  if (!s) return true;
  std::weak_ptr<sorveglianza::StatoOsservatore> stato = s->stato;
  s.reset();
  return attendi_finche([&] { return stato.expired(); });
}

}  // namespace velmasta::prova
