// A run that dies at any instant must leave every completed move for the next start: a child
// process journals a run and dies part-way, the parent runs the start-up recovery.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* ID = "run-1700000000-3";

// The run's events in order: every fourth one creates a folder, the others move a file.
struct Evento {
  bool cartella;
  std::string path;
  MovimentoDiario movimento;
};

std::vector<Evento> eventi(std::size_t n) {
  std::vector<Evento> out;
  for (std::size_t i = 0; i < n; ++i) {
    auto s = std::to_string(i);
    if (i % 4 == 0) {
      out.push_back({true, "D:\\Ordinati\\Attività " + s, {}});
    } else {
      out.push_back(
          {false, {}, {"C:\\Foto\\" + s + ".jpg", "D:\\Ordinati\\" + s + ".jpg", i % 3 == 0}});
    }
  }
  return out;
}

// The entry that the first `k` events make.
VoceDiario voce_dopo(const std::vector<Evento>& ev, std::size_t k) {
  VoceDiario v{ID, 1700000000, "D:\\Ordinati", {}, {}};
  for (std::size_t i = 0; i < k; ++i) {
    if (ev[i].cartella) {
      v.cartelle_create.push_back(ev[i].path);
    } else {
      v.spostamenti.push_back(ev[i].movimento);
    }
  }
  return v;
}

// In the child: journals the events, writing one byte to `avanzamento` after each, and dies
// with _exit after `fino_a` of them (never when it is larger than their number).
[[noreturn]] void figlio(const stdfs::path& dati, const std::vector<Evento>& ev, std::size_t fino_a,
                         int avanzamento, bool aggiungi_prima_di_morire) {
  auto aperto = apri_registro_esecuzione(dati, ID, 1700000000, "D:\\Ordinati");
  if (!aperto || !*aperto) ::_exit(2);
  auto* r = &**aperto;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    if (i == fino_a) ::_exit(0);
    auto scritto = ev[i].cartella ? r->registra_cartella_creata(ev[i].path)
                                  : r->registra_movimento(ev[i].movimento);
    if (!scritto) ::_exit(5);
    if (avanzamento >= 0 && ::write(avanzamento, "x", 1) != 1) ::_exit(3);
  }
  // The end of a run that dies between its append and the removal of its journal.
  if (aggiungi_prima_di_morire && !aggiungi_voce_diario(dati, r->voce())) ::_exit(4);
  ::_exit(0);
}

int attendi(pid_t pid) {
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  return stato;
}

class CrashTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";

  // `attesa`: the one entry the journal must hold afterwards; `nuove`: how many the recovery
  // appends.
  void controlla_recupero(const std::optional<VoceDiario>& attesa, std::uint32_t nuove) {
    EXPECT_EQ(recupera_registri_orfani(dati), nuove);
    auto voci = leggi_diario(dati);
    ASSERT_TRUE(voci) << voci.error();
    if (attesa) {
      ASSERT_EQ(voci->size(), 1u);
      EXPECT_EQ(voci->front(), *attesa);
    } else {
      EXPECT_TRUE(voci->empty());
    }
    EXPECT_FALSE(stdfs::exists(percorso_registro(dati, ID)));
    // Once folded in, a run is never appended again.
    EXPECT_EQ(recupera_registri_orfani(dati), 0u);
    EXPECT_EQ(leggi_diario(dati)->size(), voci->size());
  }
};

TEST_F(CrashTest, MuoreInPuntiDiversiDelRun) {
  const auto ev = eventi(9);
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5},
                        std::size_t{8}, ev.size()}) {
    SCOPED_TRACE("morto dopo " + std::to_string(k) + " eventi");
    stdfs::remove_all(dati);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) figlio(dati, ev, k, -1, false);
    ASSERT_EQ(attendi(pid), 0);
    auto attesa = voce_dopo(ev, k);
    if (attesa.spostamenti.empty()) {
      controlla_recupero(std::nullopt, 0);
    } else {
      controlla_recupero(attesa, 1);
    }
  }
}

TEST_F(CrashTest, MuoreTraAggiuntaEDiarioERimozione) {
  const auto ev = eventi(6);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) figlio(dati, ev, ev.size() + 1, -1, true);
  ASSERT_EQ(attendi(pid), 0);
  ASSERT_TRUE(stdfs::exists(percorso_registro(dati, ID)));
  controlla_recupero(voce_dopo(ev, ev.size()), 0);
}

// Killed at a random instant, so also between the two writes of a line or inside one.
TEST_F(CrashTest, UccisoInUnIstanteQualsiasi) {
  const auto ev = eventi(3000);
  std::mt19937 caso(20240611);
  int a_meta = 0;
  for (int giro = 0; giro < 25; ++giro) {
    stdfs::remove_all(dati);
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(tubo[0]);
      figlio(dati, ev, ev.size() + 1, tubo[1], false);
    }
    ::close(tubo[1]);
    // The kill comes once the run is under way, at a random moment after its first event.
    char primo;
    std::size_t fatti = ::read(tubo[0], &primo, 1) == 1 ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::microseconds(caso() % 8000));
    ::kill(pid, SIGKILL);
    attendi(pid);
    char buf[4096];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) != 0;) {
      if (n > 0) fatti += static_cast<std::size_t>(n);
      if (n < 0 && errno != EINTR) break;
    }
    ::close(tubo[0]);
    if (fatti < ev.size()) ++a_meta;

    SCOPED_TRACE("giro " + std::to_string(giro) + ", eventi conclusi " + std::to_string(fatti));
    const std::uint32_t contati = recupera_registri_orfani(dati);
    auto voci = leggi_diario(dati);
    ASSERT_TRUE(voci) << voci.error();
    EXPECT_EQ(contati, voci->size());
    EXPECT_FALSE(stdfs::exists(percorso_registro(dati, ID)));
    // Every event reported done is there; the one under way at the kill may be too.
    std::vector<VoceDiario> ammesse;
    for (std::size_t k : {fatti, std::min(fatti + 1, ev.size())}) {
      auto v = voce_dopo(ev, k);
      if (!v.spostamenti.empty()) ammesse.push_back(v);
    }
    if (voci->empty()) {
      EXPECT_TRUE(voce_dopo(ev, fatti).spostamenti.empty());
    } else {
      ASSERT_EQ(voci->size(), 1u);
      EXPECT_TRUE(std::find(ammesse.begin(), ammesse.end(), voci->front()) != ammesse.end());
    }
  }
  // The kills must land inside runs, or the test shows nothing.
  EXPECT_GE(a_meta, 10);
}

}  // namespace
}  // namespace velmasta::records
