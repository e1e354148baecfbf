#pragma once

#include <chrono>
#include <thread>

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

}  // namespace velmasta::prova
