// Whether the disk a place was written on is there, from the walk down to its folder and the
// mark its writer saw; and the identity the device manager gives a disk.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/cartella_radice.hpp"
#include "platform/marchio.hpp"
#include "platform/operazioni_finte.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::fs {
namespace {

const std::string INTERNO = "uuid:interno";
const std::string ESTERNO = "uuid:esterno";
constexpr std::uint64_t DISCO_ESTERNO = 700;

std::uint64_t volume_di(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_dev;
}

// The machine's own disk holds the fixture; an external one is mounted at "esterno" when the
// case says so.
struct Scena {
  prova::CartellaProva t;
  stdfs::path esterno = t / "esterno";
  OperazioniFinte ops;
  Scena() {
    stdfs::create_directories(esterno / "Ordinati" / "Foto");
    ops.marca(volume_di(t.radice()), INTERNO);
    ops.marca(DISCO_ESTERNO, ESTERNO);
  }
  void monta() { ops.rinumera(esterno, DISCO_ESTERNO); }
  Disco disco(const std::string& radice, const std::string& posto,
              const std::optional<std::string>& marchio) {
    CartellaRadice r(radice);
    auto pezzi = pezzi_assoluti(posto);
    EXPECT_TRUE(pezzi);
    return disco_della_cartella(ops, r, r.cartella_di(ops, *pezzi, false), marchio);
  }
};

struct Caso {
  const char* caso;
  std::function<void(Scena&)> prepara;
  const char* radice;  // below the fixture
  const char* posto;
  std::optional<std::string> marchio;
  Disco atteso;
};

TEST(DiscoDellaCartella, IlDiscoCheScrisseLaCartellaENonUnAltro) {
  const auto monta = [](Scena& s) { s.monta(); };
  const auto stacca = [](Scena& s) { stdfs::remove_all(s.esterno); };
  // The mount point left behind, empty, on the machine's own disk.
  const auto lascia_vuoto = [](Scena& s) {
    stdfs::remove_all(s.esterno);
    stdfs::create_directory(s.esterno);
  };
  const Caso casi[] = {
      {"mounted, the file's folder there", monta, "esterno/Ordinati", "esterno/Ordinati/Foto/a.jpg",
       ESTERNO, Disco::Presente},
      {"mounted, a folder deleted on that disk", monta, "esterno/Ordinati",
       "esterno/Ordinati/Video/Mare/a.mp4", ESTERNO, Disco::Presente},
      {"mounted, the root deleted on that disk",
       [](Scena& s) {
         s.monta();
         stdfs::remove_all(s.esterno / "Ordinati");
       },
       "esterno/Ordinati", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Presente},
      {"mounted again under another device number",
       [](Scena& s) {
         s.ops.rinumera(s.esterno, 701);
         s.ops.marca(701, ESTERNO);
       },
       "esterno", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Presente},
      {"unplugged, its mount point gone: the root is missing", stacca, "esterno/Ordinati",
       "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Via},
      {"unplugged, its mount point left empty, the root below it", lascia_vuoto, "esterno/Ordinati",
       "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Via},
      {"unplugged, the root is the mount point left empty", lascia_vuoto, "esterno",
       "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Via},
      {"unplugged, the file right in the empty mount point", lascia_vuoto, "esterno",
       "esterno/a.jpg", ESTERNO, Disco::Via},
      {"another disk in its place",
       [](Scena& s) {
         s.ops.rinumera(s.esterno, 702);
         s.ops.marca(702, "uuid:altro");
       },
       "esterno", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Via},
      {"a folder of the machine's disk deleted", [](Scena&) {}, "esterno/Ordinati",
       "esterno/Ordinati/Video/a.mp4", INTERNO, Disco::Presente},
      {"no mark: a missing root is only missing", stacca, "esterno/Ordinati",
       "esterno/Ordinati/Foto/a.jpg", std::nullopt, Disco::Presente},
      {"a link below the root",
       [](Scena& s) {
         s.monta();
         stdfs::rename(s.esterno / "Ordinati" / "Foto", s.t / "Foto");
         stdfs::create_directory_symlink(s.t / "Foto", s.esterno / "Ordinati" / "Foto");
       },
       "esterno/Ordinati", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Ignoto},
      {"the folder cannot be read",
       [](Scena& s) {
         s.monta();
         s.ops.guasta_disco(s.esterno / "Ordinati", EIO);
       },
       "esterno/Ordinati", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Ignoto},
      {"its mark cannot be looked up",
       [](Scena& s) {
         s.monta();
         s.ops.fallisci(Chiamata::Marchio, EIO, 1, true);
       },
       "esterno/Ordinati", "esterno/Ordinati/Foto/a.jpg", ESTERNO, Disco::Ignoto},
  };
  for (const Caso& c : casi) {
    Scena s;
    c.prepara(s);
    EXPECT_EQ(s.disco((s.t / c.radice).string(), (s.t / c.posto).string(), c.marchio), c.atteso)
        << c.caso;
  }
}

TEST(MarchioDelDispositivo, NessunoSenzaUnDiscoDietro) {
  EXPECT_EQ(marchio_del_dispositivo(makedev(0, 42)), "");
  prova::CartellaProva t;
  // Where the device manager has recorded the disk, its identity; the same at every look.
  const auto qui = marchio_del_dispositivo(volume_di(t.radice()));
  EXPECT_EQ(marchio_del_dispositivo(volume_di(t.radice())), qui);
  EXPECT_TRUE(qui.empty() || qui.starts_with("uuid:")) << qui;
}

// A memory file system keeps its inode numbers while mounted and has no disk behind it: no mark.
// The machine's own disk gives a birth time to what it makes, where its file system keeps one.
TEST(SistemaFile, DellaCartellaCheLoContiene) {
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC) {
    auto s = operazioni_di_sistema().sistema_file("/dev/shm", volume_di("/dev/shm"));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (SistemaFile{"", true}));
  }
  prova::CartellaProva t;
  auto f = t.scrivi("nuovo", "x");
  auto m = operazioni_di_sistema().stato(f, false);
  ASSERT_TRUE(m);
  struct statfs qui {};
  ASSERT_EQ(::statfs(t.radice().c_str(), &qui), 0);
  if (qui.f_type == EXT4_SUPER_MAGIC || qui.f_type == XFS_SUPER_MAGIC) {
    EXPECT_TRUE(m->nascita);
    EXPECT_TRUE(operazioni_di_sistema().sistema_file(t.radice(), m->volume)->inode_stabili);
  }
  // Looked at through its open folder as by its path.
  DescrittoreAperto cartella(operazioni_di_sistema(),
                             *operazioni_di_sistema().apri_cartella(t.radice()));
  EXPECT_EQ(operazioni_di_sistema().sistema_file(Luogo(cartella.get(), ""), m->volume),
            operazioni_di_sistema().sistema_file(t.radice(), m->volume));
}

TEST(MarchiVolumi, UnaVoltaPerDispositivo) {
  OperazioniFinte ops;
  prova::CartellaProva t;
  ops.marca(5, "uuid:cinque");
  ops.marca(6, "", false);
  MarchiVolumi marchi;
  const SistemaFile cinque{"uuid:cinque", true};
  EXPECT_EQ(marchi.di(ops, t.radice(), 5), cinque);
  EXPECT_EQ(marchi.di(ops, t.radice(), 5), cinque);
  EXPECT_EQ(marchi.di(ops, t.radice(), 6), (SistemaFile{"", false}));
  EXPECT_EQ(ops.chiamate(Chiamata::Marchio), 2);
  ops.fallisci(Chiamata::Marchio, EIO);
  EXPECT_EQ(marchi.di(ops, t.radice(), 7), std::nullopt);
}

}  // namespace
}  // namespace velmasta::fs
