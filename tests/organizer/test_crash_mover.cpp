// A run or an undo killed at any moment loses no file and leaves nothing of ours behind: a
// child process runs a plan (or undoes it) and dies part-way; the parent runs the start-up
// recovery and the undo, then looks for every file, at its origin, exactly once.
//
// The deaths come at every file call of the window around some moves, on both sides of each
// call, and at random calls and moments. VELMASTA_CRASH_SOAK=N adds N times as many random ones.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "altro_volume.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/recupero.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using prova::leggi;

// The name of every run here: its start is 1 and it is the first of its process.
constexpr const char* ID = "run-1-0";
const std::vector<std::string> CARTELLE = {"Documenti", "Foto/2020"};

// The bytes of file i: unique; one of them large enough for a copy to read it in pieces.
std::string contenuto(int i) {
  std::size_t lunghezza = i == 2 ? (std::size_t{5} << 19) : static_cast<std::size_t>(i) * 700;
  std::string s = "file " + std::to_string(i) + ":";
  s.resize(std::max(lunghezza, s.size()), static_cast<char>('a' + i));
  return s;
}

// The sources, a destination already holding a file of the user's, the plan.
struct Scena {
  static constexpr int FILE = 6;
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path sorgenti = t / "sorgenti";
  stdfs::path radice;
  std::map<stdfs::path, std::string> originali;
  std::map<stdfs::path, std::string> dell_utente;
  PianoVelmasto piano;

  explicit Scena(const stdfs::path& base) {
    radice = base / ("Ordinati-" + t.radice().filename().string());
    piano.cartelle = CARTELLE;
    for (int i = 0; i < FILE; ++i) {
      std::string nome = i == 0 ? "vuoto.pdf" : "f" + std::to_string(i % 4) + ".pdf";
      auto origine = t.scrivi("sorgenti/s" + std::to_string(i / 4) + "/" + nome, contenuto(i));
      originali[origine] = contenuto(i);
      piano.spostamenti.push_back({origine.string(), CARTELLE[i % 2], ""});
    }
    // The name of the fourth file is taken at its folder: it gets a numbered name.
    auto preso = radice / CARTELLE[3 % 2] / "f3.pdf";
    stdfs::create_directories(preso.parent_path());
    std::ofstream(preso, std::ios::binary) << "dell'utente";
    dell_utente[preso] = "dell'utente";
    // Undo walks the old places down from the sources of the settings.
    EXPECT_TRUE(records::scrivi_impostazioni(dati, {{sorgenti.string()}, false, radice.string()}));
  }
  ~Scena() {
    std::error_code ec;
    stdfs::remove_all(radice, ec);
  }
  std::vector<std::string> radici() const { return {sorgenti.string()}; }
  Esito<EsitoEsecuzione> corsa() const {
    CONTATORE_RUN.store(0);
    return esegui_e_registra(dati, piano, radice.string(), radici(), 1);
  }
};

enum class Operazione { Corsa, Annullamento };
enum class Lato { Prima, Dopo };

struct Morte {
  long chiamata = 0;  // at this file call (1 the first), or never when 0,
  Lato lato = Lato::Prima;
  std::chrono::microseconds attesa{-1};  // or this long after the start
};

char lettera(fs::Chiamata c) { return static_cast<char>('a' + static_cast<int>(c)); }

// In the child: the operation with its file calls, ended by SIGKILL where `m` says. It writes
// one letter per call to `tubo`, so that a whole run tells its calls in order.
[[noreturn]] void figlio(const Scena& s, Operazione op, Morte m, int tubo) {
  CONTATORE_RUN.store(0);
  fs::OperazioniFinte ops;
  long n = 0;
  std::string chiamate;
  ops.osserva([&](fs::Chiamata c) {
    if (++n == m.chiamata && m.lato == Lato::Prima) ::raise(SIGKILL);
    chiamate += lettera(c);
  });
  ops.osserva_dopo([&](fs::Chiamata) {
    if (n == m.chiamata && m.lato == Lato::Dopo) ::raise(SIGKILL);
  });
  bool riuscito =
      op == Operazione::Corsa
          ? esegui_e_registra(s.dati, s.piano, s.radice.string(), s.radici(), 1, ops).has_value()
          : annulla_ultima_esecuzione(s.dati, ops).has_value();
  if (::write(tubo, chiamate.data(), chiamate.size()) != static_cast<ssize_t>(chiamate.size())) {
    ::_exit(3);
  }
  ::_exit(riuscito ? 0 : 2);
}

// Runs the child to its end or its death; the calls of a whole operation (empty when it died).
std::string esegui_figlio(const Scena& s, Operazione op, Morte m) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    figlio(s, op, m, tubo[1]);
  }
  ::close(tubo[1]);
  if (m.attesa.count() >= 0) {
    std::this_thread::sleep_for(m.attesa);
    ::kill(pid, SIGKILL);
  }
  std::string letto;
  char buf[4096];
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    letto.append(buf, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(stato) ? letto : std::string();
}

// Every regular file and link under a folder.
std::map<stdfs::path, std::string> file_sotto(const stdfs::path& cartella) {
  std::map<stdfs::path, std::string> out;
  std::error_code ec;
  if (!stdfs::exists(cartella, ec)) return out;
  for (auto& e : stdfs::recursive_directory_iterator(cartella)) {
    if (e.is_regular_file() || e.is_symlink()) out[e.path()] = leggi(e.path());
  }
  return out;
}

// Every file at its origin exactly once, byte for byte, the user's own file untouched, and no
// file of ours anywhere: not in the data folder, not in the sources, not at the destination.
// Empty folders that a killed run made before journalling them may stay.
void tutto_al_suo_posto(const Scena& s) {
  EXPECT_EQ(file_sotto(s.sorgenti), s.originali);
  EXPECT_EQ(file_sotto(s.radice), s.dell_utente);
  std::error_code ec;
  for (auto it = stdfs::directory_iterator(s.dati, ec); !ec && it != stdfs::directory_iterator();
       it.increment(ec)) {
    auto nome = it->path().filename().string();
    // A store's own temporary file, which a death inside its writing leaves until the next
    // write of that store replaces it, is no file in flight.
    if (nome.ends_with(".tmp")) nome.resize(nome.size() - 4);
    EXPECT_TRUE(nome == "diario.json" || nome == FILE_RIPRISTINATI ||
                nome == records::FILE_IMPOSTAZIONI)
        << nome;
  }
  auto voci = records::leggi_diario(s.dati);
  ASSERT_TRUE(voci) << voci.error();
  EXPECT_TRUE(voci->empty());
}

// What the next start and the user's undo do after a killed run.
void recupera_e_annulla(const Scena& s) {
  records::recupera_registri_orfani(s.dati);
  auto voci = records::leggi_diario(s.dati);
  ASSERT_TRUE(voci) << voci.error();
  auto esito = annulla_ultima_esecuzione(s.dati);
  if (voci->empty()) {
    EXPECT_FALSE(esito);
  } else {
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_TRUE(esito->conflitti.empty()) << esito->conflitti.front().file;
  }
  tutto_al_suo_posto(s);
}

// After a killed undo: the next start, then the undo again. The files the first undo put back
// are no longer where the run put them; nothing else is a conflict. The next start remembers
// each of them as a finished undo would, and leaves nothing of the undo behind.
void recupera_e_annulla_di_nuovo(const Scena& s) {
  records::recupera_registri_orfani(s.dati);
  auto ricordati = leggi_ripristinati(s.dati);
  ASSERT_TRUE(ricordati) << ricordati.error();
  for (const auto& [origine, byte] : s.originali) {
    if (auto ora = rileva_ripristinato(origine.string())) {
      EXPECT_TRUE(e_ripristinato(*ricordati, ora->path, ora->size, ora->modified)) << origine;
    }
  }
  EXPECT_FALSE(stdfs::exists(records::percorso_rimessi(s.dati, ID)));
  EXPECT_FALSE(stdfs::exists(records::percorso_in_volo(s.dati, ID)));
  auto voci = records::leggi_diario(s.dati);
  ASSERT_TRUE(voci) << voci.error();
  // The first undo may have ended before its death.
  if (!voci->empty()) {
    auto esito = annulla_ultima_esecuzione(s.dati);
    ASSERT_TRUE(esito) << esito.error();
    for (const auto& c : esito->conflitti) EXPECT_EQ(c.motivo, "file non più presente") << c.file;
  }
  tutto_al_suo_posto(s);
}

void muori_e_controlla(const stdfs::path& base, Operazione op, Morte m) {
  Scena s(base);
  if (op == Operazione::Annullamento) {
    auto corsa = s.corsa();
    ASSERT_TRUE(corsa && corsa->spostati == Scena::FILE);
  }
  esegui_figlio(s, op, m);
  if (op == Operazione::Corsa) {
    recupera_e_annulla(s);
  } else {
    recupera_e_annulla_di_nuovo(s);
  }
}

// The calls of a whole operation, and how long it took.
struct Misura {
  std::string chiamate;
  std::chrono::microseconds durata;
};

Misura misura(const stdfs::path& base, Operazione op) {
  Scena s(base);
  if (op == Operazione::Annullamento) {
    EXPECT_TRUE(s.corsa());
  }
  auto inizio = Orologio::now();
  Misura m{esegui_figlio(s, op, {}), {}};
  m.durata = std::chrono::duration_cast<std::chrono::microseconds>(Orologio::now() - inizio);
  return m;
}

// The calls from the second rename before the middle one to the third after it: whatever the
// renames of each file (one, or two across volumes, and one more for a taken name), the window
// holds at least one whole move and the ends of its neighbours.
std::pair<long, long> finestra(const std::string& chiamate) {
  std::vector<long> rinomine;
  for (std::size_t i = 0; i < chiamate.size(); ++i) {
    if (chiamate[i] == lettera(fs::Chiamata::Rinomina))
      rinomine.push_back(static_cast<long>(i) + 1);
  }
  if (rinomine.size() < 6) return {0, -1};
  std::size_t mezzo = rinomine.size() / 2;
  return {rinomine[mezzo - 2], rinomine[std::min(mezzo + 3, rinomine.size() - 1)]};
}

int ripetizioni_extra() {
  const char* v = std::getenv("VELMASTA_CRASH_SOAK");
  return v != nullptr ? std::max(0, std::atoi(v)) : 0;
}

struct Volume {
  const char* nome;
  stdfs::path base;
};

class CrashMover : public ::testing::TestWithParam<Operazione> {};

TEST_P(CrashMover, UccisoInOgniPuntoNonPerdeNulla) {
  const Operazione op = GetParam();
  prova::CartellaProva stesso;
  prova::CartellaAltroVolume altro;
  std::vector<Volume> volumi = {{"stesso volume", stesso.radice()}};
  if (!altro.radice().empty()) volumi.push_back({"altro volume", altro.radice()});
  // The same deaths every time, except in a soak, which tells its seed.
  const unsigned seme = ripetizioni_extra() > 0 ? std::random_device{}() : 20240611u;
  SCOPED_TRACE("seed " + std::to_string(seme));
  std::mt19937 caso(seme);
  for (const auto& v : volumi) {
    Misura intera = misura(v.base, op);
    ASSERT_FALSE(intera.chiamate.empty()) << v.nome;
    auto [da, a] = finestra(intera.chiamate);
    ASSERT_LT(da, a) << v.nome << ": " << intera.chiamate;
    for (long n = da; n <= a; ++n) {
      for (Lato lato : {Lato::Prima, Lato::Dopo}) {
        SCOPED_TRACE(std::string(v.nome) + ", call " + std::to_string(n) +
                     (lato == Lato::Prima ? " before" : " after"));
        muori_e_controlla(v.base, op, {n, lato});
        if (HasFatalFailure()) return;
      }
    }
    const long tutte = static_cast<long>(intera.chiamate.size());
    const int casuali = 6 * (1 + ripetizioni_extra());
    for (int i = 0; i < casuali; ++i) {
      Morte m;
      if (i % 2 == 0) {
        m.chiamata = std::uniform_int_distribution<long>(1, tutte)(caso);
        m.lato = i % 4 == 0 ? Lato::Prima : Lato::Dopo;
      } else {
        m.attesa = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, intera.durata.count())(caso));
      }
      SCOPED_TRACE(std::string(v.nome) + ", random death " + std::to_string(i));
      muori_e_controlla(v.base, op, m);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operazioni, CrashMover,
                         ::testing::Values(Operazione::Corsa, Operazione::Annullamento),
                         [](const auto& info) {
                           return info.param == Operazione::Corsa ? "Corsa" : "Annullamento";
                         });

}  // namespace
}  // namespace velmasta::organizer
