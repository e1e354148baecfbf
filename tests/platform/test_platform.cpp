/*
 * Tests for the platform layer: the user's data and desktop folders found from environment
 * variables, text reads, the store write that replaces a file through a temporary one, the
 * single-run guard, the clock, and which paths the platform protects on Linux. Each test works in
 * its own fixture folder from CartellaProva and sets environment variables through
 * VariabileAmbiente, which hold only for their scope. OperazioniFinte fails a chosen call on a
 * chosen turn, so a test can see what scrivi_store has done before and after its rename.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "base/percorsi.hpp"
#include "platform/cartelle.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "platform/orologio.hpp"
#include "platform/sistema.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta {
namespace {

namespace stdfs = std::filesystem;

using prova::VariabileAmbiente;

TEST(CartellaDati, XdgDataHomeOppureLocalShare) {
  prova::CartellaProva t;
  {
    // An absolute XDG_DATA_HOME is used as it stands, with the app's folder right under it; the
    // braces restore the variable before the next block.
    VariabileAmbiente x("XDG_DATA_HOME", (t / "dati").c_str());
    EXPECT_EQ(*cartelle::cartella_dati_utente(), t / "dati" / "com.velmasta.app");
  }
  {
    // A relative XDG_DATA_HOME is passed over, and the folder is taken from HOME plus .local/share
    // instead.
    VariabileAmbiente x("XDG_DATA_HOME", "relativa");
    VariabileAmbiente h("HOME", t.radice().c_str());
    EXPECT_EQ(*cartelle::cartella_dati_utente(), t / ".local/share/com.velmasta.app");
  }
}

TEST(CartellaDesktop, UserDirsPoiDesktopPoiNiente) {
  prova::CartellaProva t;
  VariabileAmbiente h("HOME", t.radice().c_str());
  // With XDG_CONFIG_HOME unset, user-dirs.dirs is looked for under HOME/.config, where the write
  // below puts it.
  VariabileAmbiente c("XDG_CONFIG_HOME", std::nullopt);
  // The order of choice: nothing with neither source, then the Desktop folder, then the
  // XDG_DESKTOP_DIR line with $HOME expanded, which wins even while the Desktop folder is still
  // there.
  EXPECT_FALSE(cartelle::cartella_desktop_utente());
  stdfs::create_directories(t / "Desktop");
  EXPECT_EQ(*cartelle::cartella_desktop_utente(), t / "Desktop");
  t.scrivi(".config/user-dirs.dirs", "# x\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
  EXPECT_EQ(*cartelle::cartella_desktop_utente(), t / "Scrivania");
}

TEST(LetturaFile, MancanteIllegibileNonUtf8) {
  prova::CartellaProva t;
  // A missing file, even under a missing folder, is a success holding no text; a folder at the
  // path and bytes that are not UTF-8 are both errors.
  auto mancante = fs::leggi_testo_se_presente(t / "nessuno" / "x.json");
  ASSERT_TRUE(mancante);
  EXPECT_FALSE(*mancante);
  stdfs::create_directories(t / "cartella.json");
  EXPECT_FALSE(fs::leggi_testo_se_presente(t / "cartella.json"));
  t.scrivi("rotto.json", "\xFF\xFE");
  auto rotto = fs::leggi_testo_se_presente(t / "rotto.json");
  ASSERT_FALSE(rotto);
  EXPECT_EQ(rotto.error(), "stream did not contain valid UTF-8");
  t.scrivi("buono.json", "{}");
  EXPECT_EQ(**fs::leggi_testo_se_presente(t / "buono.json"), "{}");
}

TEST(ScritturaStore, SostituisceSenzaLasciareTemporanei) {
  prova::CartellaProva t;
  stdfs::path f = t / "nuova" / "dati.json";
  ASSERT_TRUE(fs::scrivi_store(f, "uno"));
  ASSERT_TRUE(fs::scrivi_store(f, "due"));
  EXPECT_EQ(prova::leggi(f), "due");
  EXPECT_FALSE(stdfs::exists(t / "nuova" / "dati.json.tmp"));
}

TEST(ScritturaStore, UnaScritturaFallitaLasciaIntattoIlVecchioFile) {
  prova::CartellaProva t;
  stdfs::path f = t / "dati.json";
  ASSERT_TRUE(fs::scrivi_store(f, "vecchio"));
  // A folder where the temporary file should go makes the write fail before the rename.
  stdfs::create_directories(t / "dati.json.tmp");
  auto r = fs::scrivi_store(f, "nuovo");
  ASSERT_FALSE(r);
  // The error text carries the system's code, as in the message checked in CartellaImpossibile.
  EXPECT_NE(r.error().find("os error"), std::string::npos);
  EXPECT_EQ(prova::leggi(f), "vecchio");
}

// From the rename on, the store holds the new bytes: a folder that cannot be flushed after it
// is one line on standard error, and the write has succeeded. Any failure before the rename is
// the error, and the old bytes stay.
TEST(ScritturaStore, ScrittoUnaVoltaFattaLaRinomina) {
  // volta is which call of that kind fails, counting from 1, and scritto is whether the rename was
  // already done. For the last case the first Sincronizza, on the temporary file, succeeds, the
  // rename follows, and the second, on the folder, fails: the result is success, the file holds
  // "nuovo" and standard error has one line.
  struct Caso {
    const char* caso;
    fs::Chiamata chiamata;
    int volta;
    bool scritto;
  };
  for (const Caso& c :
       {Caso{"temporaneo non scritto su disco", fs::Chiamata::Sincronizza, 1, false},
        Caso{"rinomina", fs::Chiamata::RinominaSemplice, 1, false},
        Caso{"cartella non aperta", fs::Chiamata::Apri, 1, true},
        Caso{"cartella non scritta su disco", fs::Chiamata::Sincronizza, 2, true}}) {
    SCOPED_TRACE(c.caso);
    prova::CartellaProva t;
    const stdfs::path f = t / "dati.json";
    ASSERT_TRUE(fs::scrivi_store(f, "vecchio"));
    fs::OperazioniFinte ops;
    ops.fallisci(c.chiamata, EIO, c.volta);
    testing::internal::CaptureStderr();
    auto r = fs::scrivi_store(f, "nuovo", ops);
    const std::string detto = testing::internal::GetCapturedStderr();
    // In every case the temporary file is gone, whether the write failed or succeeded.
    EXPECT_FALSE(stdfs::exists(t / "dati.json.tmp"));
    if (c.scritto) {
      EXPECT_TRUE(r) << r.error();
      EXPECT_EQ(prova::leggi(f), "nuovo");
      EXPECT_EQ(detto, "[velmasta] cartella non scritta su disco dopo il salvataggio: " +
                           t.radice().string() + ": " + fs::errore_os(EIO) + "\n");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), fs::errore_os(EIO));
      EXPECT_EQ(prova::leggi(f), "vecchio");
      EXPECT_EQ(detto, "");
    }
  }
}

mode_t maschera() {
  // The umask can only be read by setting it, so it is set to 0 and put straight back; the old
  // value is returned.
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

mode_t modo(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// What the program keeps is the user's alone: a new store and every folder made for it. A
// store whose mode the user changed keeps it, and a temporary file left by a crash passes its
// own mode on to nothing.
TEST(ScritturaStore, PrivataSalvoIlModoCheLUtenteHaScelto) {
  prova::CartellaProva t;
  stdfs::path f = t / "a" / "b" / "dati.json";
  ASSERT_TRUE(fs::scrivi_store(f, "uno"));
  EXPECT_EQ(modo(f), 0600u);
  // Folders made for the store are 0700 cut by the umask; with umask 022 that stays 0700.
  EXPECT_EQ(modo(t / "a"), 0700u & ~maschera());
  EXPECT_EQ(modo(t / "a" / "b"), 0700u & ~maschera());
  // A mode the user set on the store survives the next write.
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(fs::scrivi_store(f, "due"));
  EXPECT_EQ(modo(f), 0640u);
  EXPECT_EQ(prova::leggi(f), "due");

  stdfs::path g = t / "a" / "altro.json";
  // A temporary file left at 0666 does not pass that mode on: the new store comes out 0600.
  t.scrivi("a/altro.json.tmp", "lasciato da un crash");
  ASSERT_EQ(::chmod((t / "a" / "altro.json.tmp").c_str(), 0666), 0);
  ASSERT_TRUE(fs::scrivi_store(g, "nuovo"));
  EXPECT_EQ(modo(g), 0600u);
  // A folder that is there already keeps its mode.
  ASSERT_EQ(::chmod((t / "a").c_str(), 0755), 0);
  ASSERT_TRUE(fs::scrivi_store(g, "ancora"));
  EXPECT_EQ(modo(t / "a"), 0755u);
}

// What the program writes for the desktop is like any file of the user's.
TEST(ScritturaStore, ModiComuniPerIlDesktop) {
  prova::CartellaProva t;
  stdfs::path f = t / "autostart" / "voce.desktop";
  ASSERT_TRUE(fs::scrivi_store(f, "x", fs::operazioni_di_sistema(), fs::MODI_COMUNI));
  // MODI_COMUNI gives 0666 for the file and 0777 for new folders, each cut by the umask, so umask
  // 022 gives 0644 and 0755.
  EXPECT_EQ(modo(f), 0666u & ~maschera());
  EXPECT_EQ(modo(t / "autostart"), 0777u & ~maschera());
}

TEST(ScritturaStore, CartellaImpossibile) {
  prova::CartellaProva t;
  t.scrivi("file", "x");
  auto r = fs::scrivi_store(t / "file" / "dati.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST(Flag, LaGuardiaLiberaSuOgniUscita) {
  {
    // Only one guard at a time: a second prendi while g is held gives nothing, and the flag is
    // cleared when g goes, at the block's end or by the exception thrown below.
    auto g = GuardiaVelmasto::prendi();
    ASSERT_TRUE(g);
    EXPECT_FALSE(GuardiaVelmasto::prendi());
  }
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  try {
    auto g = GuardiaVelmasto::prendi();
    ASSERT_TRUE(g);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  // Each call gives one more than the one before.
  auto a = prossimo_contatore_run();
  EXPECT_EQ(prossimo_contatore_run(), a + 1);
}

TEST(Orologio, SecondiUnix) { EXPECT_GT(adesso_secondi(), 1'600'000'000u); }

TEST(SistemaLinux, AlberiDiSistemaECartelleNascoste) {
  // A home under /usr is exempt although /usr is protected, while another user's folder there is
  // not; "/procx" shows that matching is by whole components, and ".config" shows a hidden
  // component protected.
  VariabileAmbiente h("HOME", "/usr/home/u");
  struct Caso {
    const char* percorso;
    bool protetto;
  };
  std::vector<Caso> casi = {
      {"/proc", true},
      {"/proc/1/fd", true},
      {"/usr/share/doc", true},
      {"/run/user/1000", true},
      {"/run/media/u/USB", false},
      {"/usr/home/u/Foto", false},
      {"/usr/home/u", false},
      {"/usr/home/other", true},
      {"/home/u/.config/x", true},
      {"/home/u/Foto", false},
      {"/tmp/x", false},
      {"/procx", false},
      {"/home/u/./a/../b", false},
      {"C:\\Users\\u\\.cache", true},
      {"usr/lib", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(sistema::protetto_dalla_piattaforma(percorsi::filtra_per_appartenenza(c.percorso)),
              c.protetto)
        << c.percorso;
  }
}

TEST(SistemaLinux, HomeRadiceONonAssolutaNonEsenta) {
  // A home of "/" or a relative one exempts nothing, so /usr/x stays protected; the same holds
  // with HOME unset.
  for (const char* home : {"/", "relativa"}) {
    VariabileAmbiente h("HOME", home);
    EXPECT_TRUE(sistema::protetto_dalla_piattaforma(percorsi::filtra_per_appartenenza("/usr/x")));
  }
  VariabileAmbiente h("HOME", std::nullopt);
  EXPECT_TRUE(sistema::protetto_dalla_piattaforma(percorsi::filtra_per_appartenenza("/usr/x")));
}

// The exempted folders that the walks reach on their own: the drives' folder, then the home
// folder when HOME names one.
TEST(SistemaLinux, CartelleEsentiDellaPiattaforma) {
  struct Caso {
    std::optional<std::string> home;
    std::vector<std::string> esenti;
  };
  // /run/media always comes first; HOME is added only when it is absolute and not "/".
  const Caso casi[] = {
      {"/var/home/u", {"/run/media", "/var/home/u"}},
      {"/home/u", {"/run/media", "/home/u"}},
      {"/", {"/run/media"}},
      {"relativa", {"/run/media"}},
      {std::nullopt, {"/run/media"}},
  };
  for (const auto& c : casi) {
    VariabileAmbiente h("HOME", c.home);
    EXPECT_EQ(sistema::ZoneProtette::della_piattaforma().esenti(), c.esenti)
        << c.home.value_or("(nessuna)");
  }
}

// Zones laid out in a fixture: only their own trees are protected, exempted folders included
// at any depth; the hidden components stay protected everywhere.
TEST(SistemaLinux, ZoneIniettate) {
  // The zone "/" and the relative zone are not kept, as "/usr/lib" and "relativo/x" below show,
  // and the exempt "/" is dropped from esenti.
  const sistema::ZoneProtette zone({"/f/run", "/f/var", "/", "relativo"},
                                   {"/f/run/media", "/f/var/home/u", "/"});
  EXPECT_EQ(zone.esenti(), (std::vector<std::string>{"/f/run/media", "/f/var/home/u"}));
  EXPECT_EQ(zone.profondita(), 3u);
  struct Caso {
    const char* percorso;
    bool protetto;
  };
  const Caso casi[] = {
      {"/f/run", true},
      {"/f/run/user/1000", true},
      {"/f/RUN/x", true},
      {"/f/run/media", false},
      {"/f/run/media/u/USB", false},
      {"/f/var/home/u/Foto", false},
      {"/f/var/home", true},
      {"/f/var/home/v", true},
      {"/f/var/home/u/.cache", true},
      {"/f/altro", false},
      {"/f", false},
      {"/usr/lib", false},
      {"/run/user", false},
      {"relativo/x", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(zone.protegge(percorsi::filtra_per_appartenenza(c.percorso)), c.protetto)
        << c.percorso;
  }
}

}  // namespace
}  // namespace velmasta
