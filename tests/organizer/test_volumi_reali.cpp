// The start-up recovery on real removable volumes: ext4, an exFAT disk through its FUSE driver,
// which numbers its inodes afresh at every mount, and btrfs, whose files report a device number of
// no disk. A run with one root on the volume is killed in the middle of a move across volumes; the
// volume stays, comes back at once, comes back after a start that ran while it was away, or
// comes back on another loop device; the next start finds every file exactly once and nothing
// of ours anywhere. And the marks that tell btrfs sub-volumes, and a snapshot put in one's
// place, apart.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "organizer/esecuzione.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "support/cartella_prova.hpp"
#include "volume_reale.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;
using prova::TipoVolume;
using prova::VolumeReale;

// Every run here starts at 1 and is the first of its process.
constexpr const char* ID = "run-1-0";
constexpr std::string_view PROVVISORIO = ".velmasta-copia-";

// Which root of the run lies on the volume; the other is on the machine's own disk.
enum class Lato { Destinazione, Sorgente };
// Where the kill leaves the plan's second file: its copy whole under the temporary name, or
// the copy at the target's name and the original not yet removed.
enum class Punto { CopiaIntera, PrimaDellaRimozione };
// How the volume comes back before the start that settles the move.
enum class Ritorno { Montato, Rimontato, AssenteAllAvvio, AltroDispositivo };

struct Caso {
  Lato lato;
  Punto punto;
  Ritorno ritorno;
};

std::string descrivi(const Caso& c) {
  static const char* ritorni[] = {"kept mounted", "remounted at once",
                                  "a start while unmounted, then remounted",
                                  "remounted from another loop device"};
  return std::string(c.lato == Lato::Destinazione ? "destination" : "source") +
         " on the volume, killed " +
         (c.punto == Punto::CopiaIntera ? "with the copy whole under its temporary name"
                                        : "with the copy at the target, the original there") +
         ", " + ritorni[static_cast<int>(c.ritorno)];
}

// The call the child dies just before. The plan's first file moves whole first. Each move
// across volumes tries a no-replace rename (which answers EXDEV), renames its whole temporary
// copy into place with the second (which exFAT refuses: a plain rename after a check follows),
// then removes the original: so the second file's copy is whole before the run's fourth
// no-replace rename, and its original goes at the run's second removal. `controlla_uccisione`
// checks on the disk that these are those calls.
std::pair<Chiamata, int> chiamata_fatale(Punto p) {
  return p == Punto::CopiaIntera ? std::pair{Chiamata::Rinomina, 4}
                                 : std::pair{Chiamata::Elimina, 2};
}

void scrivi_file(const stdfs::path& p, const std::string& byte) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << byte;
}

// Every regular file under the folders, with its bytes.
std::map<stdfs::path, std::string> file_sotto(const std::vector<stdfs::path>& cartelle) {
  std::map<stdfs::path, std::string> out;
  for (const auto& c : cartelle) {
    std::error_code ec;
    if (!stdfs::exists(c, ec)) continue;
    for (auto& e : stdfs::recursive_directory_iterator(c)) {
      if (e.is_regular_file() || e.is_symlink()) out[e.path()] = leggi(e.path());
    }
  }
  return out;
}

// Every temporary copy of ours under a folder, a mounted volume's folders included.
std::vector<stdfs::path> provvisori_sotto(const stdfs::path& cartella) {
  std::vector<stdfs::path> out;
  for (auto& e : stdfs::recursive_directory_iterator(cartella)) {
    if (e.path().filename().string().starts_with(PROVVISORIO)) out.push_back(e.path());
  }
  return out;
}

// A line journal, an in-flight record or an undo's list is left.
std::vector<std::string> registri_rimasti(const stdfs::path& dati) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dati)) {
    const auto est = e.path().extension();
    if (est == ".volo" || est == ".jsonl" || est == ".rimessi") {
      out.push_back(e.path().filename());
    }
  }
  return out;
}

// What the start finds of the file system that holds the folder.
fs::SistemaFile sistema_di(const stdfs::path& cartella) {
  struct stat st {};
  if (::stat(cartella.c_str(), &st) != 0) return {"(no folder)", false};
  auto s = fs::operazioni_di_sistema().sistema_file(fs::Luogo(cartella),
                                                    static_cast<std::uint64_t>(st.st_dev));
  return s ? *s : fs::SistemaFile{"(look failed)", false};
}

std::optional<records::FileInVolo> in_volo(const stdfs::path& dati) {
  return records::ultimo_in_volo(leggi(records::percorso_in_volo(dati, ID)));
}

// A plan of two files, with its roots and data folder, unique to case `n`: `locale` is the
// case's folder on the machine's disk, `sul_volume` the one on the volume.
struct Scena {
  stdfs::path dati, sorgenti, radice;
  PianoVelmasto piano;
  std::vector<stdfs::path> origini;
  std::vector<std::string> byte;

  Scena(const stdfs::path& locale, const stdfs::path& sul_volume, Lato lato, int n) {
    dati = locale / "dati";
    sorgenti = (lato == Lato::Sorgente ? sul_volume : locale) / "sorgenti";
    radice = (lato == Lato::Destinazione ? sul_volume : locale) / "Ordinati";
    stdfs::create_directories(dati);
    stdfs::create_directories(radice);
    piano.cartelle = {"Documenti"};
    for (int i = 0; i < 2; ++i) {
      origini.push_back(sorgenti / ("fattura-" + std::to_string(i) + ".pdf"));
      // Unique bytes, of sizes that tell the two files apart.
      std::string b = "caso " + std::to_string(n) + ", file " + std::to_string(i) + ":";
      b.resize(40 + static_cast<std::size_t>(i) * 30, static_cast<char>('a' + n % 26));
      byte.push_back(b);
      scrivi_file(origini.back(), b);
      piano.spostamenti.push_back({origini.back().string(), "Documenti", ""});
    }
  }
  stdfs::path bersaglio(std::size_t i) const {
    return radice / "Documenti" / origini[i].filename();
  }
  std::vector<stdfs::path> radici() const { return {sorgenti, radice}; }
  const stdfs::path& sul_volume(Lato lato) const {
    return lato == Lato::Destinazione ? radice : sorgenti;
  }
  const stdfs::path& locale(Lato lato) const {
    return lato == Lato::Destinazione ? sorgenti : radice;
  }
};

// The run in a child process, with the real calls, ended by SIGKILL just before the `volta`-th
// call of kind `c`. True when it died there.
bool corsa_uccisa(const Scena& s, Chiamata c, int volta) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    CONTATORE_RUN.store(0);
    fs::OperazioniFinte ops;
    int n = 0;
    ops.osserva([&](Chiamata k) {
      if (k == c && ++n == volta) ::raise(SIGKILL);
    });
    (void)esegui_e_registra(s.dati, s.piano, s.radice.string(), {s.sorgenti.string()}, 1, ops);
    ::_exit(0);
  }
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(stato) && WTERMSIG(stato) == SIGKILL;
}

// That the run died where the case says: the first file moved, the second's original whole at
// its origin and its whole copy under the temporary name or at the target, the record naming
// that copy and the volume by its mark. False when the case cannot go on.
bool controlla_uccisione(const Scena& s, Lato lato, Punto p, const fs::SistemaFile& volume) {
  std::map<stdfs::path, std::string> attesi = {{s.bersaglio(0), s.byte[0]},
                                               {s.origini[1], s.byte[1]}};
  auto provvisori = provvisori_sotto(s.radice);
  if (p == Punto::CopiaIntera) {
    if (provvisori.size() != 1) {
      ADD_FAILURE() << provvisori.size() << " temporary copies";
      return false;
    }
    attesi[provvisori[0]] = s.byte[1];
  } else {
    EXPECT_EQ(provvisori, std::vector<stdfs::path>{});
    attesi[s.bersaglio(1)] = s.byte[1];
  }
  EXPECT_EQ(file_sotto(s.radici()), attesi);
  auto f = in_volo(s.dati);
  if (!f) {
    ADD_FAILURE() << "no in-flight record";
    return false;
  }
  EXPECT_EQ(f->origine, s.origini[1].native());
  EXPECT_EQ(f->bersaglio, s.bersaglio(1).native());
  EXPECT_TRUE(f->copia);
  if (p == Punto::CopiaIntera) {
    EXPECT_EQ(f->provvisorio, provvisori[0].native());
  }
  const bool dest = lato == Lato::Destinazione;
  EXPECT_EQ(dest ? f->marchio_bersaglio : f->marchio_origine, volume.marchio);
  EXPECT_EQ(dest ? f->inode_stabili_bersaglio : f->inode_stabili_origine, volume.inode_stabili);
  return true;
}

// A start while the volume is unmounted: the record stays as it was and no file changes, not on
// the machine's disk nor in the empty mount point. What went wrong with the volume, if anything.
std::string avvio_senza_volume(const Scena& s, Lato lato, VolumeReale& v) {
  const auto prima_locale = file_sotto({s.locale(lato)});
  const auto prima_volume = file_sotto({v.punto()});
  const auto registro = in_volo(s.dati);
  if (auto e = v.smonta(); !e.empty()) return e;
  records::recupera_registri_orfani(s.dati);
  EXPECT_EQ(in_volo(s.dati), registro);
  EXPECT_EQ(file_sotto({s.locale(lato)}), prima_locale);
  EXPECT_TRUE(stdfs::is_empty(v.punto()));
  if (auto e = v.monta(); !e.empty()) return e;
  EXPECT_EQ(file_sotto({v.punto()}), prima_volume);
  return {};
}

// The volume back as the case says; what went wrong with it, if anything.
std::string torna(const Scena& s, Lato lato, Ritorno r, VolumeReale& v) {
  switch (r) {
    case Ritorno::Montato:
      return {};
    case Ritorno::Rimontato:
      if (auto e = v.smonta(); !e.empty()) return e;
      return v.monta();
    case Ritorno::AssenteAllAvvio:
      return avvio_senza_volume(s, lato, v);
    case Ritorno::AltroDispositivo: {
      const std::string prima = v.dispositivo();
      if (auto e = v.smonta(); !e.empty()) return e;
      if (auto e = v.su_altro_dispositivo(); !e.empty()) return e;
      EXPECT_NE(v.dispositivo(), prima);
      return v.monta();
    }
  }
  return "unknown case";
}

// After the start: the first file once at its target, the second once at its origin, nothing
// of ours on either side or in the data folder, and the journal naming the first move only.
void controlla_sistemato(const Scena& s, const stdfs::path& tutto) {
  const std::map<stdfs::path, std::string> attesi = {{s.bersaglio(0), s.byte[0]},
                                                     {s.origini[1], s.byte[1]}};
  EXPECT_EQ(file_sotto(s.radici()), attesi);
  EXPECT_EQ(provvisori_sotto(tutto), std::vector<stdfs::path>{});
  EXPECT_EQ(registri_rimasti(s.dati), std::vector<std::string>{});
  auto voci = records::leggi_diario(s.dati);
  ASSERT_TRUE(voci) << voci.error();
  bool primo = false;
  for (const auto& voce : *voci) {
    for (const auto& m : voce.spostamenti) {
      if (m.da == s.origini[0].native() && m.a == s.bersaglio(0).native()) primo = true;
      EXPECT_NE(m.da, s.origini[1].native()) << m.a;
      EXPECT_NE(m.a, s.bersaglio(1).native()) << m.da;
    }
  }
  EXPECT_TRUE(primo);
}

void un_caso(const prova::CartellaProva& t, VolumeReale& v, const fs::SistemaFile& marchio,
             const Caso& c, int n) {
  const std::string nome = "caso-" + std::to_string(n);
  Scena s(t / nome, v.punto() / nome, c.lato, n);
  const auto [chiamata, volta] = chiamata_fatale(c.punto);
  if (!corsa_uccisa(s, chiamata, volta)) {
    ADD_FAILURE() << "the run did not die at the chosen call";
    return;
  }
  if (!controlla_uccisione(s, c.lato, c.punto, marchio)) return;
  if (auto e = torna(s, c.lato, c.ritorno, v); !e.empty()) {
    ADD_FAILURE() << e;
    return;
  }
  // The start knows the volume again by its mark.
  EXPECT_EQ(sistema_di(s.sul_volume(c.lato)), marchio);
  records::recupera_registri_orfani(s.dati);
  controlla_sistemato(s, t.radice());
  std::error_code ec;
  stdfs::remove_all(t / nome, ec);
  stdfs::remove_all(v.punto() / nome, ec);
}

// A machine that cannot make the volume skips the test; one that could and failed fails it.
#define PREPARA_VOLUME(v)                                          \
  if (!(v).da_saltare().empty()) GTEST_SKIP() << (v).da_saltare(); \
  ASSERT_EQ((v).errore(), "")

// Every case of the table on one volume, each in folders of its own that go when it is done.
void ripresa(TipoVolume tipo) {
  prova::CartellaProva t;
  VolumeReale v(t / "volume", tipo);
  PREPARA_VOLUME(v);
  const auto marchio = sistema_di(v.punto());
  if (tipo != TipoVolume::Btrfs) {
    ASSERT_EQ(marchio, (fs::SistemaFile{"uuid:" + v.uuid(), tipo == TipoVolume::Ext4}));
  } else {
    ASSERT_TRUE(marchio.marchio.starts_with("btrfs:" + v.uuid() + "/")) << marchio.marchio;
    ASSERT_TRUE(marchio.inode_stabili);
  }
  int n = 0;
  for (Lato lato : {Lato::Destinazione, Lato::Sorgente}) {
    for (Punto punto : {Punto::CopiaIntera, Punto::PrimaDellaRimozione}) {
      for (Ritorno ritorno : {Ritorno::Montato, Ritorno::Rimontato, Ritorno::AssenteAllAvvio,
                              Ritorno::AltroDispositivo}) {
        const Caso c{lato, punto, ritorno};
        SCOPED_TRACE(descrivi(c));
        // A case that failed midway may have left the volume unmounted.
        ASSERT_EQ(v.monta(), "");
        un_caso(t, v, marchio, c, n++);
      }
    }
  }
}

TEST(VolumiReali, RipresaSuExt4) { ripresa(TipoVolume::Ext4); }

TEST(VolumiReali, RipresaSuExfatFuse) { ripresa(TipoVolume::Exfat); }

TEST(VolumiReali, RipresaSuBtrfs) { ripresa(TipoVolume::Btrfs); }

TEST(VolumiReali, MarchioExfatFuse) {
  prova::CartellaProva t;
  VolumeReale v(t / "volume", TipoVolume::Exfat);
  PREPARA_VOLUME(v);
  stdfs::create_directories(v.punto() / "Documenti");
  // The FUSE mount reports the loop device, whose identity the device manager read.
  EXPECT_EQ(sistema_di(v.punto()), (fs::SistemaFile{"uuid:" + v.uuid(), false}));
  EXPECT_EQ(sistema_di(v.punto() / "Documenti"), (fs::SistemaFile{"uuid:" + v.uuid(), false}));
}

// Makes a sub-volume at `dove` on the mounted btrfs volume.
void crea_sottovolume(VolumeReale& v, const stdfs::path& dove) {
  auto e = v.esegui("btrfs subvolume create " + prova::tra_apici(dove.native()));
  ASSERT_TRUE(e.riuscito) << e.uscita;
}

// Renames sub-volume `dove` away to `via` and puts a snapshot of it at its old path.
void istantanea_al_suo_posto(VolumeReale& v, const stdfs::path& dove, const stdfs::path& via) {
  stdfs::rename(dove, via);
  auto e = v.esegui("btrfs subvolume snapshot " + prova::tra_apici(via.native()) + " " +
                    prova::tra_apici(dove.native()));
  ASSERT_TRUE(e.riuscito) << e.uscita;
}

TEST(VolumiReali, MarchiDeiSottovolumiBtrfs) {
  prova::CartellaProva t;
  VolumeReale v(t / "volume", TipoVolume::Btrfs);
  PREPARA_VOLUME(v);
  const auto a = v.punto() / "A";
  const auto b = v.punto() / "B";
  ASSERT_NO_FATAL_FAILURE(crea_sottovolume(v, a));
  ASSERT_NO_FATAL_FAILURE(crea_sottovolume(v, b));
  stdfs::create_directories(a / "Documenti");
  const auto alto = sistema_di(v.punto());
  const auto di_a = sistema_di(a);
  const auto di_b = sistema_di(b);
  for (const auto& s : {alto, di_a, di_b}) {
    EXPECT_TRUE(s.marchio.starts_with("btrfs:" + v.uuid() + "/")) << s.marchio;
    EXPECT_GT(s.marchio.size(), ("btrfs:" + v.uuid() + "/").size()) << s.marchio;
    EXPECT_TRUE(s.inode_stabili) << s.marchio;
  }
  EXPECT_NE(alto.marchio, di_a.marchio);
  EXPECT_NE(alto.marchio, di_b.marchio);
  EXPECT_NE(di_a.marchio, di_b.marchio);
  // A folder inside a sub-volume is known by that sub-volume.
  EXPECT_EQ(sistema_di(a / "Documenti"), di_a);

  ASSERT_NO_FATAL_FAILURE(istantanea_al_suo_posto(v, a, v.punto() / "A-via"));
  const auto istantanea = sistema_di(a);
  EXPECT_TRUE(istantanea.marchio.starts_with("btrfs:" + v.uuid() + "/")) << istantanea.marchio;
  EXPECT_NE(istantanea.marchio, di_a.marchio);
  EXPECT_NE(istantanea.marchio, alto.marchio);
  EXPECT_NE(istantanea.marchio, di_b.marchio);
  // Renamed, A is still A.
  EXPECT_EQ(sistema_di(v.punto() / "A-via"), di_a);
}

// A run into sub-volume A killed with its copy at the target; A renamed away and a snapshot of
// it, holding the same inodes, put in its place: a start keeps the record and touches nothing.
// With A back at its path, the next start settles the move.
TEST(VolumiReali, IstantaneaAlPostoDelSottovolume) {
  prova::CartellaProva t;
  VolumeReale v(t / "volume", TipoVolume::Btrfs);
  PREPARA_VOLUME(v);
  const auto a = v.punto() / "A";
  const auto via = v.punto() / "A-via";
  ASSERT_NO_FATAL_FAILURE(crea_sottovolume(v, a));
  const auto di_a = sistema_di(a);
  Scena s(t / "caso", a / "caso", Lato::Destinazione, 0);
  const auto [chiamata, volta] = chiamata_fatale(Punto::PrimaDellaRimozione);
  ASSERT_TRUE(corsa_uccisa(s, chiamata, volta));
  ASSERT_TRUE(controlla_uccisione(s, Lato::Destinazione, Punto::PrimaDellaRimozione, di_a));

  ASSERT_NO_FATAL_FAILURE(istantanea_al_suo_posto(v, a, via));
  ASSERT_NE(sistema_di(a).marchio, di_a.marchio);
  const auto prima = file_sotto({v.punto(), s.sorgenti});
  const auto registro = in_volo(s.dati);
  records::recupera_registri_orfani(s.dati);
  EXPECT_EQ(in_volo(s.dati), registro);
  EXPECT_EQ(file_sotto({v.punto(), s.sorgenti}), prima);

  auto e = v.esegui("btrfs subvolume delete " + prova::tra_apici(a.native()));
  ASSERT_TRUE(e.riuscito) << e.uscita;
  stdfs::rename(via, a);
  ASSERT_EQ(sistema_di(a), di_a);
  records::recupera_registri_orfani(s.dati);
  controlla_sistemato(s, t.radice());
}

}  // namespace
}  // namespace velmasta::organizer
