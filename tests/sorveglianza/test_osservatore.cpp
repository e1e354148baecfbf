#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "sorveglianza/attesa.hpp"
#include "sorveglianza/osservatore_inotify.hpp"
#include "sorveglianza/sorveglianza.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::sorveglianza {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

void crea_file(const stdfs::path& p, std::string_view byte = "x") {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  ASSERT_EQ(::write(fd, byte.data(), byte.size()), static_cast<ssize_t>(byte.size()));
  ::close(fd);
}

// A watch on two real source folders whose files never settle, so that the pending table shows
// exactly what the watcher registered.
class Osservatore : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : {fuori, scaricati, documenti, dest}) stdfs::create_directories(c);
    auto s =
        avvia_osservatore_cartelle({scaricati, documenti}, dest, {1h, 3s}, p.app,
                                   {[](const Applicazione&) -> Esito<organizer::EsitoEsecuzione> {
                                      ADD_FAILURE() << "no pass expected";
                                      return organizer::EsitoEsecuzione{};
                                    },
                                    {}});
    ASSERT_TRUE(s) << s.error();
    sorveglianza.emplace(std::move(*s));
  }

  void TearDown() override { EXPECT_TRUE(prova::termina(sorveglianza)); }

  std::set<stdfs::path> registrati() {
    std::lock_guard blocco(sorveglianza->stato->mutex);
    std::set<stdfs::path> out;
    for (const auto& [p, v] : sorveglianza->stato->in_sospeso) out.insert(p);
    return out;
  }

  // Events arrive in order: once a marker file made afterwards is registered, everything
  // before it has been handled.
  std::set<stdfs::path> registrati_dopo_segnale() {
    auto segnale = scaricati / ("segnale" + std::to_string(++segnali) + ".txt");
    crea_file(segnale);
    EXPECT_TRUE(prova::attendi_finche([&] { return registrati().contains(segnale); }));
    auto r = registrati();
    for (int i = 1; i <= segnali; ++i)
      r.erase(scaricati / ("segnale" + std::to_string(i) + ".txt"));
    return r;
  }

  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path fuori = t / "fuori", scaricati = t / "Scaricati", documenti = t / "Documenti",
              dest = t / "Ordinati";
  std::optional<Sorveglianza> sorveglianza;
  int segnali = 0;
};

TEST_F(Osservatore, UnFileSpostatoDaFuoriVieneRegistrato) {
  crea_file(fuori / "fattura.pdf");
  stdfs::rename(fuori / "fattura.pdf", scaricati / "fattura.pdf");
  EXPECT_EQ(registrati_dopo_segnale(), std::set<stdfs::path>{scaricati / "fattura.pdf"});
}

TEST_F(Osservatore, UnaRinominaOUnoSpostamentoFraCartelleSorvegliateNo) {
  stdfs::create_directories(scaricati / "sotto");
  crea_file(fuori / "a.pdf");
  crea_file(fuori / "b.pdf");
  stdfs::rename(fuori / "a.pdf", scaricati / "a.pdf");
  stdfs::rename(fuori / "b.pdf", scaricati / "b.pdf");
  ASSERT_EQ(registrati_dopo_segnale().size(), 2u);
  {
    std::lock_guard blocco(sorveglianza->stato->mutex);
    sorveglianza->stato->in_sospeso.clear();
  }
  stdfs::rename(scaricati / "a.pdf", scaricati / "a2.pdf");
  stdfs::rename(scaricati / "b.pdf", scaricati / "sotto" / "b.pdf");
  stdfs::rename(scaricati / "a2.pdf", documenti / "a2.pdf");  // to the other source
  EXPECT_TRUE(registrati_dopo_segnale().empty());
}

TEST_F(Osservatore, UnFileInUnaNuovaSottocartellaSiUnaCartellaVuotaNo) {
  stdfs::create_directories(scaricati / "vuota");
  EXPECT_TRUE(registrati_dopo_segnale().empty());
  stdfs::create_directories(scaricati / "nuova" / "più giù");
  crea_file(scaricati / "nuova" / "più giù" / "foto.jpg");
  crea_file(scaricati / "nuova" / "nota.txt");
  EXPECT_EQ(registrati_dopo_segnale(),
            (std::set<stdfs::path>{scaricati / "nuova" / "più giù" / "foto.jpg",
                                   scaricati / "nuova" / "nota.txt"}));
}

TEST_F(Osservatore, UnDownloadFinitoVieneRegistratoColNomeFinale) {
  crea_file(scaricati / "film.mkv.crdownload");
  stdfs::rename(scaricati / "film.mkv.crdownload", scaricati / "film.mkv");
  crea_file(scaricati / "~$lettera.docx");
  crea_file(scaricati / ".nascosto.pdf");
  stdfs::create_directories(scaricati / ".cache");
  crea_file(scaricati / ".cache" / "pezzo.bin");
  crea_file(dest / "già sistemato.pdf");  // not watched at all
  EXPECT_EQ(registrati_dopo_segnale(), std::set<stdfs::path>{scaricati / "film.mkv"});
}

TEST_F(Osservatore, UnaCartellaDiVentimilaFileSpostataDentroLiRegistraTutti) {
  constexpr int N = 20'000;
  stdfs::create_directories(fuori / "pacco" / "dentro");
  std::set<stdfs::path> attesi;
  for (int i = 0; i < N; ++i) {
    auto nome = std::to_string(i) + ".txt";
    crea_file(fuori / "pacco" / (i % 2 ? "dentro" : "") / nome);
    attesi.insert(scaricati / "pacco" / (i % 2 ? "dentro" : "") / nome);
  }
  stdfs::rename(fuori / "pacco", scaricati / "pacco");
  ASSERT_TRUE(prova::attendi_finche([&] { return registrati().size() >= N; }));
  EXPECT_EQ(registrati_dopo_segnale(), attesi);
  // The folder moved in is watched as well.
  crea_file(scaricati / "pacco" / "dentro" / "poi.txt");
  EXPECT_TRUE(registrati_dopo_segnale().contains(scaricati / "pacco" / "dentro" / "poi.txt"));
}

// The watcher core driven by hand: every event it hands on is recorded here.
class Nucleo : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(radice / "a" / "b");
    stdfs::create_directories(t / "fuori");
    auto n = NucleoOsservatore::crea([this](NotificaFile f) {
      ASSERT_TRUE(f) << f.error();
      eventi.push_back(std::move(*f));
    });
    ASSERT_TRUE(n) << n.error();
    nucleo = *n;
    ASSERT_TRUE(nucleo->osserva_ricorsivo(radice));
  }

  std::vector<EventoFile> leggi() {
    eventi.clear();
    EXPECT_TRUE(nucleo->leggi_eventi());
    nucleo->chiudi_rinomine_in_sospeso();
    return std::move(eventi);
  }

  std::set<stdfs::path> creati(const std::vector<EventoFile>& ev) {
    std::set<stdfs::path> out;
    for (const auto& e : ev) {
      if (e.tipo == TipoNotifica::Creazione) out.insert(e.percorsi.begin(), e.percorsi.end());
    }
    return out;
  }

  prova::CartellaProva t;
  stdfs::path radice = t / "radice";
  std::shared_ptr<NucleoOsservatore> nucleo;
  std::vector<EventoFile> eventi;
};

TEST_F(Nucleo, LeCartelleToltePerdonoIlControlloQuelleRinominateLoTengonoColNuovoNome) {
  EXPECT_EQ(nucleo->cartelle_osservate(), 3u);
  stdfs::rename(radice / "a", radice / "c");
  auto ev = leggi();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].tipo, TipoNotifica::Rinomina);
  EXPECT_EQ(ev[0].percorsi, (std::vector<stdfs::path>{radice / "a", radice / "c"}));

  crea_file(radice / "c" / "b" / "x.pdf");
  EXPECT_EQ(creati(leggi()), std::set<stdfs::path>{radice / "c" / "b" / "x.pdf"});

  stdfs::rename(radice / "c", t / "fuori" / "c");
  ev = leggi();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].tipo, TipoNotifica::Rimozione);
  EXPECT_EQ(nucleo->cartelle_osservate(), 1u);
  crea_file(t / "fuori" / "c" / "y.pdf");
  EXPECT_TRUE(leggi().empty());

  stdfs::create_directories(radice / "d");
  leggi();
  EXPECT_EQ(nucleo->cartelle_osservate(), 2u);
  stdfs::remove(radice / "d");
  leggi();
  EXPECT_EQ(nucleo->cartelle_osservate(), 1u);
}

TEST_F(Nucleo, UnaCodaTraboccataNonPerdeNessunFile) {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  std::size_t coda = 0;
  in >> coda;
  if (coda == 0 || coda > 100'000) GTEST_SKIP() << "the kernel's queue holds " << coda;

  // More creations than the kernel keeps while nobody reads, some in a folder whose own
  // creation event is among the lost ones.
  std::set<stdfs::path> attesi;
  for (std::size_t i = 0; i < coda + 500; ++i) {
    auto p = radice / ("f" + std::to_string(i) + ".txt");
    crea_file(p);
    attesi.insert(p);
  }
  stdfs::create_directories(radice / "tardi" / "giù");
  crea_file(radice / "tardi" / "giù" / "ultimo.pdf");
  attesi.insert(radice / "tardi" / "giù" / "ultimo.pdf");
  stdfs::rename(radice / "a", t / "fuori" / "a");  // a folder leaving, its move lost too

  auto visti = creati(leggi());
  for (const auto& p : attesi) ASSERT_TRUE(visti.contains(p)) << p;
  EXPECT_EQ(nucleo->cartelle_osservate(), 3u);  // the root and the two new folders

  crea_file(radice / "tardi" / "giù" / "dopo.pdf");
  crea_file(t / "fuori" / "a" / "b" / "fuori.pdf");
  EXPECT_EQ(creati(leggi()), std::set<stdfs::path>{radice / "tardi" / "giù" / "dopo.pdf"});
}

}  // namespace
}  // namespace velmasta::sorveglianza
