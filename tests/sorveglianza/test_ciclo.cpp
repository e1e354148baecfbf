#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "claude/assistente.hpp"
#include "organizer/file_piano.hpp"
#include "platform/flag.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "sorveglianza/attesa.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/sorveglianza.hpp"
#include "sorveglianza/stato.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::sorveglianza {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

void crea_file(const stdfs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  ::close(fd);
}

// Notifications shown from the watcher thread, read from the test's.
struct Bacheca {
  void aggiungi(const std::string& testo) {
    std::lock_guard blocco(m);
    testi.push_back(testo);
  }
  std::vector<std::string> leggi() {
    std::lock_guard blocco(m);
    return testi;
  }
  std::mutex m;
  std::vector<std::string> testi;
};

void collega(Applicazione& app, const std::shared_ptr<Bacheca>& bacheca) {
  app.mostra_notifica = [bacheca](const std::string&, const std::string& corpo) {
    bacheca->aggiungi(corpo);
  };
}

// The watcher thread on a real folder, with a clock that moves only when the test says so
// and a pass that only counts: the thread's waits are real (a tick of 50 ms), its idea of
// time is the test's.
class Ciclo : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(sorgente);
    collega(p.app, bacheca);
    auto giro = [this](const Applicazione&) -> Esito<organizer::EsitoEsecuzione> {
      ++giri;
      organizer::EsitoEsecuzione e;
      e.spostati = 2;
      return e;
    };
    auto orologio = [this] {
      ++letture;
      return Istante{} + 1h + std::chrono::nanoseconds(ns.load());
    };
    AgganciOsservatore agganci{giro, orologio};
    auto s = avvia_osservatore_cartelle({sorgente}, t / "Ordinati", {500ms, 150ms}, p.app,
                                        std::move(agganci));
    ASSERT_TRUE(s) << s.error();
    sorveglianza.emplace(std::move(*s));
  }

  void TearDown() override { EXPECT_TRUE(prova::termina(sorveglianza)); }

  void avanza(Durata d) { ns += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

  std::size_t in_sospeso() {
    std::lock_guard blocco(sorveglianza->stato->mutex);
    return sorveglianza->stato->in_sospeso.size();
  }

  // Lets the clock run for a while: ten ticks of the test's time, each seen by the thread. A
  // round reads the clock at most twice (an event, then its check): by the third read after a
  // step the round that saw the step first has wholly ended.
  void lascia_passare() {
    for (int i = 0; i < 10; ++i) {
      avanza(1s);
      const int dopo = letture.load();
      ASSERT_TRUE(prova::attendi_finche([&] { return letture.load() >= dopo + 3; }));
    }
  }

  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path sorgente = t / "Scaricati";
  std::shared_ptr<Bacheca> bacheca = std::make_shared<Bacheca>();
  std::atomic<std::int64_t> ns{0};
  std::atomic<int> giri{0};
  std::atomic<int> letture{0};  // of the clock, by the thread
  std::optional<Sorveglianza> sorveglianza;
};

TEST_F(Ciclo, UnGiroPerOgniGruppoDiFileAssestati) {
  for (auto n : {"a.pdf", "b.pdf", "c.pdf"}) crea_file(sorgente / n);
  ASSERT_TRUE(prova::attendi_finche([&] { return in_sospeso() == 3; }));
  EXPECT_EQ(giri.load(), 0);  // no time has passed for the thread

  avanza(1s);
  ASSERT_TRUE(prova::attendi_finche([&] { return giri.load() == 1; }));
  ASSERT_TRUE(prova::attendi_finche([&] { return bacheca->leggi().size() == 1; }));
  EXPECT_EQ(bacheca->leggi()[0], "Spostati 2 file nuovi.");
  lascia_passare();
  EXPECT_EQ(giri.load(), 1);

  crea_file(sorgente / "d.pdf");
  ASSERT_TRUE(prova::attendi_finche([&] { return in_sospeso() == 1; }));
  avanza(1s);
  EXPECT_TRUE(prova::attendi_finche([&] { return giri.load() == 2; }));
}

TEST_F(Ciclo, UnGiroRimandatoDaUnOperazioneInCorsoParteQuandoFinisce) {
  auto guardia = GuardiaVelmasto::prendi();
  ASSERT_TRUE(guardia);
  crea_file(sorgente / "a.pdf");
  ASSERT_TRUE(prova::attendi_finche([&] { return in_sospeso() == 1; }));
  avanza(1s);
  // The pass became due (the table is emptied then) but waits for the flag.
  ASSERT_TRUE(prova::attendi_finche([&] { return in_sospeso() == 0; }));
  lascia_passare();
  EXPECT_EQ(giri.load(), 0);

  guardia.reset();
  avanza(1s);
  ASSERT_TRUE(prova::attendi_finche([&] { return giri.load() == 1; }));
  lascia_passare();
  EXPECT_EQ(giri.load(), 1);
}

TEST_F(Ciclo, IlSegnaleDiStopFermaIlThreadAncheSenzaEventi) {
  std::weak_ptr<StatoOsservatore> stato = sorveglianza->stato;
  sorveglianza->stop->store(true);  // the watcher, and so the channel, stay
  EXPECT_TRUE(prova::attendi_finche([&] { return stato.use_count() == 1; }));
  crea_file(sorgente / "tardi.pdf");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(in_sospeso(), 0u);
}

// The real pass of a real watch, held inside at the service credential: restarting the watch
// meanwhile neither waits for it nor disturbs it.
TEST(Riavvio, UnRiavvioMentreIlVecchioThreadStaFacendoUnGiroTornaSubito) {
  prova::CartellaProva t;
  prova::AppProva p(t / "dati");
  auto sorgente = t / "Scaricati";
  auto dest = t / "Ordinati";
  stdfs::create_directories(sorgente);
  stdfs::create_directories(dest);
  ASSERT_TRUE(records::salva_profilo(p.app, {}));
  ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Fatture"}, dest.string(), 1}));
  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{sorgente.string()}, false, dest.string(), true, true}));
  auto bacheca = std::make_shared<Bacheca>();
  collega(p.app, bacheca);

  struct Cancello {
    std::mutex m;
    std::condition_variable cv;
    bool dentro = false;
    bool aperto = false;
  };
  auto cancello = std::make_shared<Cancello>();
  p.app.credenziale = [cancello](const stdfs::path&) -> Esito<std::string> {
    std::unique_lock blocco(cancello->m);
    cancello->dentro = true;
    cancello->cv.notify_all();
    cancello->cv.wait(blocco, [&] { return cancello->aperto; });
    return errore("interrotto");
  };
  p.app.crea_assistente = [](const std::string&) { return std::unique_ptr<claude::Assistente>(); };

  avvia_sorveglianza(p.app);
  auto s = stato_sorveglianza(p.app);
  std::weak_ptr<StatoOsservatore> vecchio;
  {
    std::lock_guard blocco(s->mutex);
    ASSERT_TRUE(s->sorveglianza);
    vecchio = s->sorveglianza->stato;
  }
  crea_file(sorgente / "fattura.pdf");
  {
    // The fixed timings: about 5 to 6 s until the pass.
    std::unique_lock blocco(cancello->m);
    ASSERT_TRUE(cancello->cv.wait_for(blocco, 120s, [&] { return cancello->dentro; }));
  }

  avvia_sorveglianza(p.app);  // would never return if it waited for the old thread
  std::weak_ptr<StatoOsservatore> nuovo;
  {
    std::lock_guard blocco(s->mutex);
    ASSERT_TRUE(s->sorveglianza);
    nuovo = s->sorveglianza->stato;
  }
  EXPECT_FALSE(vecchio.expired());  // still inside its pass
  {
    std::lock_guard blocco(cancello->m);
    cancello->aperto = true;
  }
  cancello->cv.notify_all();
  EXPECT_TRUE(prova::attendi_finche([&] { return vecchio.expired(); }));
  EXPECT_EQ(bacheca->leggi(),
            std::vector<std::string>{"Velmasta non è riuscito a completare il giro. interrotto"});

  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{sorgente.string()}, false, dest.string(), true, false}));
  avvia_sorveglianza(p.app);
  EXPECT_TRUE(prova::attendi_finche([&] { return nuovo.expired(); }));
}

}  // namespace
}  // namespace velmasta::sorveglianza
