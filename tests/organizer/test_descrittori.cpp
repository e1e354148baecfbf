// A run drawn from many sources into many folders, and its undo, keep few folders open: under a
// low limit of open files every file still moves, and every file goes back.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "organizer/annullamento.hpp"
#include "organizer/cartelle_aperte.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using prova::leggi;

constexpr int SORGENTI = 20;
constexpr int CARTELLE = 200;
constexpr rlim_t LIMITE = 256;

// Each source holds ten folders of one file; the plan takes the sources in turn, so that every
// move walks from another source, and sends each file to a folder of its own.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path radice = t / "Ordinati";
  std::vector<std::string> sorgenti;
  std::map<std::string, std::string> originali;
  PianoVelmasto piano;

  Scena() {
    for (int s = 0; s < SORGENTI; ++s) sorgenti.push_back((t / ("s" + std::to_string(s))).string());
    for (int i = 0; i < CARTELLE; ++i) {
      const int s = i % SORGENTI;
      const std::string byte = "file " + std::to_string(i);
      auto origine = t.scrivi("s" + std::to_string(s) + "/d" + std::to_string(i / SORGENTI) + "/f" +
                                  std::to_string(i) + ".pdf",
                              byte);
      originali[origine.string()] = byte;
      const std::string cartella = "C" + std::to_string(i / 20) + "/D" + std::to_string(i);
      piano.cartelle.push_back(cartella);
      piano.spostamenti.push_back({origine.string(), cartella, ""});
    }
    EXPECT_TRUE(records::scrivi_impostazioni(dati, {sorgenti, false, radice.string()}));
  }

  Esito<EsitoEsecuzione> corsa() const {
    return esegui_e_registra(dati, piano, radice.string(), sorgenti, 1);
  }
};

// Runs `op` in a child process under the limit; its exit code tells whether it held.
int sotto_il_limite(const std::function<bool()>& op) {
  pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limite{LIMITE, LIMITE};
    if (::setrlimit(RLIMIT_NOFILE, &limite) != 0) ::_exit(3);
    ::_exit(op() ? 0 : 1);
  }
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

TEST(PochiDescrittori, LaCorsaSpostaTutto) {
  Scena s;
  EXPECT_EQ(sotto_il_limite([&] {
              auto esito = s.corsa();
              return esito && esito->spostati == CARTELLE && esito->falliti.empty();
            }),
            0);
  for (const auto& sp : s.piano.spostamenti) {
    EXPECT_EQ(leggi(s.radice / sp.destinazione / stdfs::path(sp.origine).filename()),
              s.originali[sp.origine]);
  }
}

TEST(PochiDescrittori, LAnnullamentoRimetteTutto) {
  Scena s;
  auto corsa = s.corsa();
  ASSERT_TRUE(corsa) << corsa.error();
  ASSERT_EQ(corsa->spostati, static_cast<std::uint32_t>(CARTELLE));
  EXPECT_EQ(sotto_il_limite([&] {
              auto esito = annulla_ultima_esecuzione(s.dati);
              return esito && esito->ripristinati == CARTELLE && esito->conflitti.empty();
            }),
            0);
  for (const auto& [origine, byte] : s.originali) EXPECT_EQ(leggi(origine), byte);
  EXPECT_TRUE(records::leggi_diario(s.dati)->empty());
  EXPECT_FALSE(stdfs::exists(s.radice));
}

// The folder a walk handed back, by its device and inode.
std::pair<dev_t, ino_t> quale(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return {st.st_dev, st.st_ino};
}

std::pair<dev_t, ino_t> quale(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_dev, st.st_ino};
}

// A walk that runs out of descriptors on the second side of a move lets go of what both sides
// keep, but the folder the first side handed back, which the move still holds: that descriptor
// still names its folder, and the walk tried again reaches its own, from the same root or
// another one, whichever of its opens ran out.
TEST(PochiDescrittori, IlLatoCheResteraTieneLaSuaCartella) {
  for (auto secondo : {LatiMossa::Arrivo, LatiMossa::Partenza}) {
    for (bool stessa_radice : {true, false}) {
      for (int apertura : {1, 2}) {
        SCOPED_TRACE(
            std::string(secondo == LatiMossa::Arrivo ? "to where it goes" : "from where it is") +
            (stessa_radice ? ", the same root" : ", another root") + ", open " +
            std::to_string(apertura));
        prova::CartellaProva t;
        stdfs::create_directories(t / "r1" / "x" / "y");
        for (const char* r : {"r1", "r2"}) {
          stdfs::create_directories(t / r / "q");
          stdfs::create_directories(t / r / "z" / "w");
        }
        const auto primo = secondo == LatiMossa::Arrivo ? LatiMossa::Partenza : LatiMossa::Arrivo;
        const std::string radice_2 = (t / (stessa_radice ? "r1" : "r2")).string();
        fs::OperazioniFinte ops;
        LatiMossa lati;
        auto tenuta = lati.cartella(ops, primo, (t / "r1").string(), false, {"x", "y"}, false);
        ASSERT_EQ(tenuta.catena, fs::Catena::Pronta);
        // The second side has walked before, so that there is something of its own to let go.
        ASSERT_EQ(lati.cartella(ops, secondo, radice_2, false, {"q"}, false).catena,
                  fs::Catena::Pronta);
        const auto aperture = ops.chiamate(fs::Chiamata::Apri);
        ops.fallisci(fs::Chiamata::Apri, EMFILE, apertura);
        auto seconda = lati.cartella(ops, secondo, radice_2, false, {"z", "w"}, false);
        ASSERT_EQ(seconda.catena, fs::Catena::Pronta) << fs::errore_os(seconda.errore);
        EXPECT_GT(ops.chiamate(fs::Chiamata::Apri) - aperture, apertura) << "no walk again";
        EXPECT_EQ(quale(tenuta.cartella), quale(t / "r1" / "x" / "y"));
        EXPECT_EQ(quale(seconda.cartella), quale(stdfs::path(radice_2) / "z" / "w"));
      }
    }
  }
}

}  // namespace
}  // namespace velmasta::organizer
