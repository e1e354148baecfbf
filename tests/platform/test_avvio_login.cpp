// Start at login as an XDG autostart entry, and the drive roots from the environment.

#include <gtest/gtest.h>

#include "platform/applicazione.hpp"
#include "platform/avvio_login.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::avvio_login {
namespace {

namespace stdfs = std::filesystem;
using prova::VariabileAmbiente;

// A percent sign comes out doubled, and a real newline or tab comes out as the two characters \n
// or \t inside the quotes.
TEST(AvvioLogin, ArgomentoExecCitato) {
  struct Caso {
    std::string argomento, atteso;
  };
  const std::vector<Caso> casi = {
      {"/usr/bin/velmasta", R"("/usr/bin/velmasta")"},
      {"/opt/Vel masta/bin", R"("/opt/Vel masta/bin")"},
      // Quoting escapes first ($ " ` \), then the string escape doubles every backslash.
      {R"(/a/$HOME/"x"/`y`/b\c)", R"("/a/\\$HOME/\\"x\\"/\\`y\\`/b\\\\c")"},
      {"/a/100%/b", R"("/a/100%%/b")"},
      {"/a/riga\nnuova\tb", R"("/a/riga\nnuova\tb")"},
  };
  for (const auto& c : casi) EXPECT_EQ(argomento_exec(c.argomento), c.atteso) << c.argomento;
}

TEST(AvvioLogin, VoceConExecEHidden) {
  // The entry is made only for an absolute path that is valid UTF-8: a relative path, or one
  // holding the byte 0xFF, gives none.
  auto testo = testo_voce_avvio("/opt/Velmasta App/velmasta");
  ASSERT_TRUE(testo);
  EXPECT_NE(testo->find("\nExec=\"/opt/Velmasta App/velmasta\" --hidden\n"), std::string::npos);
  EXPECT_TRUE(testo->starts_with("[Desktop Entry]\n"));
  EXPECT_FALSE(testo_voce_avvio("relativo/velmasta"));
  EXPECT_FALSE(testo_voce_avvio("/opt/\xFF/velmasta"));
}

TEST(AvvioLogin, AccendiSpegniEHidden) {
  prova::CartellaProva t;
  VariabileAmbiente config("XDG_CONFIG_HOME", (t / "config").string());
  // With XDG_CONFIG_HOME set to an absolute folder, the entry lives in its autostart folder, under
  // the app's id.
  ASSERT_EQ(*file_voce_avvio(), t / "config" / "autostart" / "com.velmasta.app.desktop");
  AvvioAlLogin f = avvio_al_login_xdg();
  const auto voce = *file_voce_avvio();
  EXPECT_EQ(f.abilitato(), false);
  ASSERT_TRUE(f.abilita());
  EXPECT_EQ(f.abilitato(), true);
  // The Exec line names the running program itself, as /proc/self/exe points to it, followed by
  // --hidden.
  const std::string exe = stdfs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(prova::leggi(voce).find("Exec=\"" + exe + "\" --hidden\n"), std::string::npos);

  // The desktop's own way of switching an entry off.
  t.scrivi("config/autostart/com.velmasta.app.desktop",
           "[Desktop Entry]\nExec=velmasta\nHidden = true\n");
  // Hidden counts with spaces around the equals sign, and only under the [Desktop Entry] group, so
  // the other group's Hidden=true below leaves the entry on.
  EXPECT_EQ(f.abilitato(), false);
  t.scrivi("config/autostart/com.velmasta.app.desktop",
           "[Altro]\nHidden=true\n[Desktop Entry]\nHidden=false\n");
  EXPECT_EQ(f.abilitato(), true);
  // Enabling again rewrites the whole entry, so the Hidden key goes away.
  ASSERT_TRUE(f.abilita());
  EXPECT_EQ(prova::leggi(voce).find("Hidden"), std::string::npos);

  ASSERT_TRUE(f.disabilita());
  EXPECT_FALSE(stdfs::exists(voce));
  EXPECT_EQ(f.abilitato(), false);
  // Disabling an entry that is already gone still succeeds.
  EXPECT_TRUE(f.disabilita());
}

TEST(AvvioLogin, ConfigRelativaEGuasti) {
  prova::CartellaProva t;
  VariabileAmbiente home("HOME", t.radice().string());
  // A relative XDG_CONFIG_HOME is passed over for HOME/.config.
  VariabileAmbiente config("XDG_CONFIG_HOME", std::string("relativa"));
  EXPECT_EQ(*file_voce_avvio(), t / ".config" / "autostart" / "com.velmasta.app.desktop");
  t.scrivi(".config/autostart", "un file al posto della cartella");
  auto f = avvio_al_login_xdg();
  auto r = f.abilita();
  ASSERT_FALSE(r);
  // A file where the autostart folder should be makes enabling fail with the system's error text,
  // and the entry stays off.
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(f.abilitato(), false);
}

TEST(RadiciDaAmbiente, ElencoSeparatoDaDuePunti) {
  Applicazione app;
  app.radici_unita = [] { return std::vector<std::string>{"/"}; };
  {
    VariabileAmbiente r("VELMASTA_RADICI", std::nullopt);
    radici_da_ambiente(app);
    EXPECT_EQ(app.radici_unita(), std::vector<std::string>{"/"});
  }
  VariabileAmbiente r("VELMASTA_RADICI", std::string("/tmp/a::/tmp/b c:"));
  // With the variable unset the drive-roots function stays as it was. When it is set, its
  // colon-separated parts replace that function, with empty parts dropped and spaces kept.
  radici_da_ambiente(app);
  EXPECT_EQ(app.radici_unita(), (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
}

}  // namespace
}  // namespace velmasta::avvio_login
