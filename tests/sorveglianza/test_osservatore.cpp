#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "sorveglianza/attesa.hpp"
#include "sorveglianza/eventi_inotify.hpp"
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

// How many events the kernel queues for a reader; 0 when it cannot be read.
std::size_t coda_del_kernel() {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  std::size_t coda = 0;
  in >> coda;
  return coda;
}

std::vector<stdfs::path> percorsi_di(const std::vector<EventoFile>& ev, TipoNotifica tipo) {
  std::vector<stdfs::path> out;
  for (const auto& e : ev) {
    if (e.tipo == tipo) out.insert(out.end(), e.percorsi.begin(), e.percorsi.end());
  }
  return out;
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
  std::size_t coda = coda_del_kernel();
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

// The halves of moves interleaved as moves in several folders at once leave them: each new name
// finds its old one by the cookie, and an old name alone becomes a removal at its time-out.
TEST_F(Nucleo, LeRinomineIntrecciateSiAccoppianoPerCookie) {
  int wd_radice = prova::osservazione_di(nucleo->descrittore(), radice);
  int wd_a = prova::osservazione_di(nucleo->descrittore(), radice / "a");
  ASSERT_GE(wd_radice, 0);
  ASSERT_GE(wd_a, 0);
  eventi.clear();
  nucleo->tratta_eventi(prova::evento_inotify(wd_radice, IN_MOVED_FROM, 7, "x.pdf") +
                        prova::evento_inotify(wd_a, IN_MOVED_FROM, 8, "y.pdf") +
                        prova::evento_inotify(wd_radice, IN_CREATE, 0, "z.pdf") +
                        prova::evento_inotify(wd_a, IN_MOVED_TO, 7, "x2.pdf") +
                        prova::evento_inotify(wd_radice, IN_MOVED_TO, 8, "y2.pdf") +
                        prova::evento_inotify(wd_radice, IN_MOVED_FROM, 9, "via.pdf"));
  ASSERT_EQ(eventi.size(), 3u);
  EXPECT_EQ(eventi[0].tipo, TipoNotifica::Creazione);
  EXPECT_EQ(eventi[0].percorsi, std::vector<stdfs::path>{radice / "z.pdf"});
  EXPECT_EQ(eventi[1].tipo, TipoNotifica::Rinomina);
  EXPECT_EQ(eventi[1].percorsi,
            (std::vector<stdfs::path>{radice / "x.pdf", radice / "a" / "x2.pdf"}));
  EXPECT_EQ(eventi[2].tipo, TipoNotifica::Rinomina);
  EXPECT_EQ(eventi[2].percorsi,
            (std::vector<stdfs::path>{radice / "a" / "y.pdf", radice / "y2.pdf"}));

  auto scadenza = nucleo->prossima_scadenza_rinomine();
  ASSERT_TRUE(scadenza);
  nucleo->chiudi_rinomine_scadute(*scadenza - std::chrono::nanoseconds(1));
  EXPECT_EQ(eventi.size(), 3u);
  nucleo->chiudi_rinomine_scadute(*scadenza);
  ASSERT_EQ(eventi.size(), 4u);
  EXPECT_EQ(eventi[3].tipo, TipoNotifica::Rimozione);
  EXPECT_EQ(eventi[3].percorsi, std::vector<stdfs::path>{radice / "via.pdf"});
  EXPECT_FALSE(nucleo->prossima_scadenza_rinomine());
}

// Each way a watched folder goes: the watch says so once, and does not watch it again, neither
// a folder made again in its place nor after the walk of an overflow.
TEST(RadicePersa, RimossaSpostataOSenzaFileSystemVieneDettaUnaVolta) {
  struct Caso {
    const char* nome;
    std::function<void(const stdfs::path&, NucleoOsservatore&)> perdi;
  };
  const Caso casi[] = {
      {"rimossa", [](const stdfs::path& r, NucleoOsservatore&) { stdfs::remove_all(r); }},
      {"spostata via", [](const stdfs::path& r,
                          NucleoOsservatore&) { stdfs::rename(r, r.parent_path() / "altrove"); }},
      {"file system tolto",
       [](const stdfs::path& r, NucleoOsservatore& n) {
         // What a lazy unmount sends for the root's watch.
         int wd = prova::osservazione_di(n.descrittore(), r);
         ASSERT_GE(wd, 0);
         n.tratta_eventi(prova::evento_inotify(wd, IN_UNMOUNT) +
                         prova::evento_inotify(wd, IN_IGNORED));
       }},
      {"rifatta mentre gli eventi andavano persi",
       [](const stdfs::path& r, NucleoOsservatore& n) {
         stdfs::remove_all(r);
         stdfs::create_directories(r / "sotto");
         crea_file(r / "prima.pdf");
         // The kernel's queue overflows: what it held is lost, and only the mark is left.
         alignas(inotify_event) char buffer[64 * 1024];
         while (::read(n.descrittore(), buffer, sizeof buffer) > 0) {
         }
         n.tratta_eventi(prova::evento_inotify(-1, IN_Q_OVERFLOW));
       }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    prova::CartellaProva t;
    auto radice = t / "Scaricati";
    stdfs::create_directories(radice / "sotto");
    std::vector<EventoFile> eventi;
    auto n = NucleoOsservatore::crea([&](NotificaFile f) {
      ASSERT_TRUE(f) << f.error();
      eventi.push_back(std::move(*f));
    });
    ASSERT_TRUE(n) << n.error();
    auto& nucleo = **n;
    const stdfs::path data = radice.string() + "/";  // named as it was given
    ASSERT_TRUE(nucleo.osserva_ricorsivo(data));

    c.perdi(radice, nucleo);
    ASSERT_TRUE(nucleo.leggi_eventi());
    EXPECT_EQ(percorsi_di(eventi, TipoNotifica::Irraggiungibile), std::vector<stdfs::path>{data});

    eventi.clear();
    stdfs::create_directories(radice / "sotto");
    crea_file(radice / "dopo.pdf");
    crea_file(radice / "sotto" / "dopo.pdf");
    ASSERT_TRUE(nucleo.leggi_eventi());
    nucleo.tratta_eventi(prova::evento_inotify(-1, IN_Q_OVERFLOW));
    ASSERT_TRUE(nucleo.leggi_eventi());
    EXPECT_TRUE(eventi.empty());
    EXPECT_EQ(nucleo.cartelle_osservate(), 0u);
  }
}

// The per-user limit on watches, played by a stand-in that allows so many and then fails.
GuastoOsservazione posti(int n) {
  auto restano = std::make_shared<std::atomic<int>>(n);
  return [restano](const stdfs::path&) { return restano->fetch_sub(1) > 0 ? 0 : ENOSPC; };
}

std::string riga_limite(std::size_t cartelle, const stdfs::path& radice) {
  return "sorveglianza: cartelle non sorvegliate per il limite fs.inotify.max_user_watches: " +
         std::to_string(cartelle) + " in " + radice.string() + "\n";
}

TEST(Limite, AllAvvioLeCartelleOltreIlLimiteSonoContateEDette) {
  struct Caso {
    int posti;
    std::optional<std::size_t> oltre;  // nothing: the folder itself is refused
    std::size_t nella_riga;
  };
  const Caso casi[] = {{4, 0, 0}, {2, 2, 2}, {0, std::nullopt, 4}};
  prova::CartellaProva t;
  auto radice = t / "Scaricati";
  stdfs::create_directories(radice / "a" / "b");
  stdfs::create_directories(radice / "c");
  for (const auto& c : casi) {
    SCOPED_TRACE(c.posti);
    auto n = NucleoOsservatore::crea([](NotificaFile) {}, posti(c.posti));
    ASSERT_TRUE(n) << n.error();
    ::testing::internal::CaptureStderr();
    auto r = (*n)->osserva_ricorsivo(radice);
    auto detto = ::testing::internal::GetCapturedStderr();
    if (c.oltre) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.oltre);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "No space left on device (os error 28)");
    }
    EXPECT_EQ(detto, c.nella_riga == 0 ? "" : riga_limite(c.nella_riga, radice));
  }
}

TEST(Limite, UnaCartellaEntrataOltreIlLimiteRendeLaSorgenteIrraggiungibile) {
  prova::CartellaProva t;
  auto radice = t / "Scaricati";
  auto pacco = t / "fuori" / "pacco";
  stdfs::create_directories(radice);
  stdfs::create_directories(pacco / "uno");
  stdfs::create_directories(pacco / "due" / "tre");
  for (const char* f : {"f0.pdf", "uno/f1.pdf", "due/f2.pdf", "due/tre/f3.pdf"}) {
    crea_file(pacco / f);
  }
  std::vector<EventoFile> eventi;
  auto n = NucleoOsservatore::crea([&](NotificaFile f) { eventi.push_back(std::move(*f)); },
                                   posti(2));  // the root and the folder moved in
  ASSERT_TRUE(n) << n.error();
  ASSERT_EQ((*n)->osserva_ricorsivo(radice), Esito<std::size_t>(0));

  stdfs::rename(pacco, radice / "pacco");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE((*n)->leggi_eventi());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), riga_limite(3, radice));
  EXPECT_EQ(percorsi_di(eventi, TipoNotifica::Irraggiungibile), std::vector<stdfs::path>{radice});
  // The files below are there all the same, and are reported.
  auto creati = percorsi_di(eventi, TipoNotifica::Creazione);
  for (const char* f : {"f0.pdf", "uno/f1.pdf", "due/f2.pdf", "due/tre/f3.pdf"}) {
    EXPECT_NE(std::find(creati.begin(), creati.end(), radice / "pacco" / f), creati.end()) << f;
  }
  EXPECT_EQ((*n)->cartelle_osservate(), 2u);
}

// What a reader thread's handler received.
struct Registro {
  void aggiungi(EventoFile e) {
    std::lock_guard blocco(m);
    eventi.push_back(std::move(e));
  }
  std::vector<EventoFile> leggi() {
    std::lock_guard blocco(m);
    return eventi;
  }
  std::mutex m;
  std::vector<EventoFile> eventi;
};

// Threads renaming files back and forth, each in a folder of its own, with the real reader:
// every rename comes as one, with both names; then a file moved out comes as a removal once
// its time-out has passed.
TEST(Rinomine, QuelleDiPiuThreadArrivanoOgnunaColSuoNomeVecchio) {
  constexpr std::size_t THREAD = 4;
  // Fewer events than the kernel's queue holds, so that no overflow can come into it however
  // slow the reader is.
  const std::size_t per_thread = std::min<std::size_t>(1000, coda_del_kernel() / (4 * THREAD));
  ASSERT_GE(per_thread, 10u);
  prova::CartellaProva t;
  auto radice = t / "radice";
  stdfs::create_directories(t / "fuori");
  for (std::size_t k = 0; k < THREAD; ++k) {
    stdfs::create_directories(radice / ("t" + std::to_string(k)));
    crea_file(radice / ("t" + std::to_string(k)) / "f.txt");
  }
  auto registro = std::make_shared<Registro>();
  auto o = OsservatoreCartelle::crea([registro](NotificaFile f) {
    if (f) registro->aggiungi(std::move(*f));
  });
  ASSERT_TRUE(o) << o.error();
  ASSERT_TRUE((*o)->osserva_ricorsivo(radice));

  std::atomic<int> falliti{0};
  std::vector<std::thread> thread;
  for (std::size_t k = 0; k < THREAD; ++k) {
    thread.emplace_back([&, k] {
      auto d = radice / ("t" + std::to_string(k));
      for (std::size_t i = 0; i < per_thread; ++i) {
        auto da = d / (i % 2 == 0 ? "f.txt" : "g.txt");
        auto a = d / (i % 2 == 0 ? "g.txt" : "f.txt");
        if (::rename(da.c_str(), a.c_str()) != 0) ++falliti;
      }
    });
  }
  for (auto& x : thread) x.join();
  ASSERT_EQ(falliti.load(), 0);
  auto ultimo = radice / "t0" / (per_thread % 2 == 0 ? "f.txt" : "g.txt");
  stdfs::rename(ultimo, t / "fuori" / "uscito.txt");
  ASSERT_TRUE(prova::attendi_finche(
      [&] { return !percorsi_di(registro->leggi(), TipoNotifica::Rimozione).empty(); }));
  o->reset();

  std::size_t rinomine = 0;
  for (const auto& e : registro->leggi()) {
    if (e.tipo == TipoNotifica::Rimozione) {
      EXPECT_EQ(e.percorsi, std::vector<stdfs::path>{ultimo});
      continue;
    }
    ASSERT_EQ(e.tipo, TipoNotifica::Rinomina) << e.percorsi.front();
    ASSERT_EQ(e.percorsi.size(), 2u);
    EXPECT_EQ(e.percorsi[0].parent_path(), e.percorsi[1].parent_path());
    EXPECT_NE(e.percorsi[0].filename(), e.percorsi[1].filename());
    ++rinomine;
  }
  EXPECT_EQ(rinomine, THREAD * per_thread);
}

// A reader that reaches the overflow mark slowly, through several reads after the queue was
// last found empty: every file made since then is reported, whenever it came, and so is every
// file of a folder moved in meanwhile, however old.
TEST(Trabocco, UnLettoreLentoRiportaOgniFileArrivatoPrimaDelSegno) {
  std::size_t coda = coda_del_kernel();
  if (coda == 0 || coda > 100'000) GTEST_SKIP() << "the kernel's queue holds " << coda;
  prova::CartellaProva t;
  auto radice = t / "radice";
  stdfs::create_directories(radice);
  stdfs::create_directories(t / "fuori" / "vecchia");
  crea_file(t / "fuori" / "vecchia" / "foto.jpg");
  std::this_thread::sleep_for(2500ms);  // older than the time base with its margin
  std::vector<EventoFile> eventi;
  bool primo = true;
  auto n = NucleoOsservatore::crea([&](NotificaFile f) {
    ASSERT_TRUE(f) << f.error();
    // Longer than any margin for coarse file times: the files made before the first read are
    // older than every later read.
    if (std::exchange(primo, false)) std::this_thread::sleep_for(2500ms);
    eventi.push_back(std::move(*f));
  });
  ASSERT_TRUE(n) << n.error();
  ASSERT_TRUE((*n)->osserva_ricorsivo(radice));
  ASSERT_TRUE((*n)->leggi_eventi());  // the queue is empty

  std::set<stdfs::path> attesi;
  for (std::size_t i = 0; i < coda + 500; ++i) {
    auto p = radice / ("f" + std::to_string(i) + ".txt");
    crea_file(p);
    attesi.insert(p);
  }
  stdfs::rename(t / "fuori" / "vecchia", radice / "vecchia");
  attesi.insert(radice / "vecchia" / "foto.jpg");
  ASSERT_TRUE((*n)->leggi_eventi());
  auto creati = percorsi_di(eventi, TipoNotifica::Creazione);
  std::set<stdfs::path> visti(creati.begin(), creati.end());
  std::size_t mancanti = 0;
  for (const auto& p : attesi) mancanti += visti.contains(p) ? 0 : 1;
  EXPECT_EQ(mancanti, 0u);
  EXPECT_TRUE(visti.contains(radice / "vecchia" / "foto.jpg"));
}

}  // namespace
}  // namespace velmasta::sorveglianza
