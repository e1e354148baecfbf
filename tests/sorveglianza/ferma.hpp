#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "sorveglianza/attesa.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::prova {

// Ends the handle's watch and waits for its thread to let go of it, so that no thread
// outlives the test's folders.
inline void ferma_sorveglianza(const Applicazione& app) {
  std::weak_ptr<sorveglianza::StatoOsservatore> stato;
  {
    auto s = sorveglianza::stato_sorveglianza(app);
    std::lock_guard blocco(s->mutex);
    if (s->sorveglianza) stato = s->sorveglianza->stato;
    s->sorveglianza.reset();
  }
  EXPECT_TRUE(attendi_finche([&] { return stato.expired(); }));
}

}  // namespace velmasta::prova
