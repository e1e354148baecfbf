/*
 * Checks the shared search index and the global run flags under concurrency. The index sits behind
 * a lock that a callback throwing inside it marks as failed: the exception reaches that caller,
 * and every later use through any copy of the application handle is refused without running the
 * callback. A replacement made through one handle is seen through copies of it. The flags admit a
 * single holder at a time, and a guard gives its flag back when destroyed, after a move or during
 * unwinding.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/indice_state.hpp"
#include "platform/flag.hpp"
#include "search/ricerca.hpp"

namespace velmasta::lib {
namespace {

// Builds an index of pdf records whose name is the last path component; other fields keep their
// defaults.
search::IndiceRicerca indice_di(std::initializer_list<const char*> percorsi) {
  std::vector<search::FileRecord> records;
  for (const char* p : percorsi) {
    search::FileRecord r;
    r.path = p;
    r.name = std::filesystem::path(p).filename().string();
    r.extension = "pdf";
    records.push_back(r);
  }
  return search::IndiceRicerca(records);
}

TEST(IndiceState, UnThreadCheFallisceDentroLasciaIlSegnoEOgniUsoSeguenteFallisce) {
  Applicazione app;
  ASSERT_TRUE(registra_indice_state(app, indice_di({"/d/fattura.pdf", "/d/bolletta.pdf"})));
  auto conta = [](const search::IndiceRicerca& i) { return i.size(); };
  ASSERT_EQ(indice_state(app)->usa(conta), 2u);

  // The thread works on a copy of the handle; the throw leaves usa and is caught by that thread.
  std::thread([app] {
    try {
      (void)indice_state(app)->usa(
          [](search::IndiceRicerca&) -> int { throw std::runtime_error("guasto a metà ricerca"); });
    } catch (const std::runtime_error&) {
      // The failure reaches its own caller, and the lock keeps the mark.
    }
  }).join();

  // The copy sees the same failed lock; a reading and a writing callback are both refused, and the
  // writing one never runs (toccato stays false).
  Applicazione copia = app;
  auto dopo = indice_state(copia)->usa(conta);
  ASSERT_FALSE(dopo);
  EXPECT_EQ(dopo.error(), "poisoned lock: another task failed inside");
  bool toccato = false;
  auto scambio = indice_state(copia)->usa([&](search::IndiceRicerca& i) {
    toccato = true;
    i = search::IndiceRicerca();
  });
  ASSERT_FALSE(scambio);
  EXPECT_EQ(scambio.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(toccato);
}

TEST(IndiceState, LoScambioSiVedeDaOgniCopiaDellaManiglia) {
  Applicazione app;
  // Looked up before start-up registered anything: an empty index, then the same one always.
  auto prima = indice_state(app);
  EXPECT_EQ(prima->usa([](const search::IndiceRicerca& i) { return i.size(); }), 0u);
  EXPECT_FALSE(registra_indice_state(app, indice_di({"/d/x.pdf"})));
  ASSERT_TRUE(prima->usa([](search::IndiceRicerca& i) { i = indice_di({"/d/nuovo.pdf"}); }));
  Applicazione copia = app;
  auto trovati = indice_state(copia)->usa(
      [](const search::IndiceRicerca& i) { return search::cerca_nell_indice(i, "nuovo", {}); });
  ASSERT_TRUE(trovati);
  ASSERT_EQ(trovati->size(), 1u);
  EXPECT_EQ((*trovati)[0].path, "/d/nuovo.pdf");
}

// Twenty rounds of 16 threads released together by a barrier; the second barrier keeps the
// winner's guard alive until every thread has tried, so exactly one can succeed, and the flag is
// clear after all threads end.
TEST(Flag, SediciThreadInGaraPerVelmastoInCorsoUnoSoloVince) {
  for (int giro = 0; giro < 20; ++giro) {
    constexpr int N = 16;
    std::atomic<int> vincitori{0};
    std::barrier partenza(N);
    std::barrier arrivo(N);
    std::vector<std::thread> thread;
    for (int i = 0; i < N; ++i) {
      thread.emplace_back([&] {
        partenza.arrive_and_wait();
        auto g = GuardiaVelmasto::prendi();
        if (g) ++vincitori;
        arrivo.arrive_and_wait();  // the winner holds the flag until everyone has tried
      });
    }
    for (auto& t : thread) t.join();
    EXPECT_EQ(vincitori.load(), 1);
    EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  }
}

TEST(Flag, AggiornamentoIndiceSiPrendeUnaVoltaESiRilasciaAncheSuUnErrore) {
  {
    // Only the first take of INDICE_IN_AGGIORNAMENTO succeeds, and VELMASTO_IN_CORSO is
    // unaffected.
    auto g = GuardiaFlag::prendi(INDICE_IN_AGGIORNAMENTO);
    ASSERT_TRUE(g);
    EXPECT_FALSE(GuardiaFlag::prendi(INDICE_IN_AGGIORNAMENTO));
    EXPECT_FALSE(VELMASTO_IN_CORSO.load());  // flags are independent
    // After the move the emptied optional is reset, but the flag stays set until the moved guard
    // dies at the end of the block.
    auto spostata = std::move(*g);           // the guard travels with a task
    g.reset();
    EXPECT_TRUE(INDICE_IN_AGGIORNAMENTO.load());
  }
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
  // The guard made in the try block is destroyed during unwinding, so the failure still clears the
  // flag.
  try {
    auto g = GuardiaFlag::prendi(INDICE_IN_AGGIORNAMENTO);
    throw std::runtime_error("ricostruzione fallita");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
}

}  // namespace
}  // namespace velmasta::lib
