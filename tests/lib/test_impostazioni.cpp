// The settings, profile and start-at-login commands.

#include <gtest/gtest.h>

#include "chiamata.hpp"
#include "organizer/file_piano.hpp"
#include "platform/avvio_login.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "support/ambiente.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;
using prova::testo_json;

// The whole profile is compared byte for byte with the output of load_profile. Key order and
// compact spacing must therefore match what the save writes back.
constexpr const char* PROFILO =
    R"({"occupazione":"Grafica","uso_pc":"lavoro","ha_clienti":true,"raggruppa_per":["clienti"],)"
    R"("tipi_file":["pdf"],"cartelle_pilastro":["Clienti"],"separa_per_data":"no",)"
    R"("dettaglio_cartelle":"medio","lingua_nomi":"it","escludi":[]})";

TEST(Impostazioni, PredefiniteSalvateERifiutate) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // Defaults when no settings file exists: no sources, whole-PC off, empty destination, both
  // switches on.
  EXPECT_EQ(chiama(p.app, "carica_impostazioni"),
            R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"","notifiche":true,)"
            R"("sorveglianza":true})");
  const std::string dest = (t / "Ordinati").string();
  const std::string src = (t / "Scaricati").string();
  auto salvato = chiama(p.app, "salva_cartelle",
                        R"({"impostazioni":{"sorgenti":[")" + src +
                            R"("],"tutto_il_pc":false,)"
                            R"("destinazione":")" +
                            dest + R"(","notifiche":false}})");
  // A successful save returns the settings file's path as a JSON string.
  EXPECT_EQ(salvato, testo_json((p.dati / "impostazioni.json").string()));
  // The switches are kept from the stored file, not taken from the page.
  EXPECT_EQ(chiama(p.app, "stato_notifiche"), "true");
  // The stored bytes are kept so the refused save below can be shown to leave the file untouched.
  const std::string prima = prova::leggi(p.dati / "impostazioni.json");

  // The destination lies inside the source, so the save is refused with a message naming the
  // source.
  auto rifiutato = chiama(p.app, "salva_cartelle",
                          R"({"impostazioni":{"sorgenti":[")" + src +
                              R"("],"tutto_il_pc":false,)"
                              R"("destinazione":")" +
                              src + R"(/Ordinati"}})");
  ASSERT_FALSE(rifiutato);
  EXPECT_TRUE(rifiutato.error().starts_with("La cartella di destinazione non può stare dentro «"));
  EXPECT_EQ(prova::leggi(p.dati / "impostazioni.json"), prima);

  // Both setters answer "null". The matching getter then reads back the stored value.
  EXPECT_EQ(chiama(p.app, "imposta_notifiche", R"({"attive":false})"), "null");
  EXPECT_EQ(chiama(p.app, "stato_notifiche"), "false");
  EXPECT_EQ(chiama(p.app, "cambia_sorveglianza", R"({"attiva":false})"), "null");
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza"), "false");
}

// As the page would send them: a NUL would make the destination the source itself once the
// system cut the path there.
TEST(Impostazioni, CaratteriDiControlloRifiutati) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  const std::string src = (t / "Scaricati").string();
  // The escapes are JSON text, so the command receives real control characters. A control
  // character in either a source or the destination rejects the whole save, even when the other
  // path is fine.
  for (const auto& [sorgente, destinazione] :
       {std::pair{src, src + "\\u0000x"}, std::pair{src + "\\u0000x", src + "/../Ordinati"},
        std::pair{src + "\\u001b", (t / "Ordinati").string()}}) {
    auto r = chiama(p.app, "salva_cartelle",
                    R"({"impostazioni":{"sorgenti":[")" + sorgente +
                        R"("],"tutto_il_pc":false,"destinazione":")" + destinazione + R"("}})");
    EXPECT_EQ(r, errore("Percorso non valido: contiene caratteri non ammessi.")) << destinazione;
  }
  // No rejected save writes a settings file.
  EXPECT_FALSE(stdfs::exists(p.dati / "impostazioni.json"));
}

TEST(Impostazioni, FileIllegibile) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("dati/impostazioni.json", "{non json");
  // Each reader of a corrupt settings file must fail with a message, never fall back to defaults.
  for (std::string nome : {"carica_impostazioni", "stato_notifiche", "stato_sorveglianza"}) {
    auto r = chiama(p.app, nome);
    ASSERT_FALSE(r) << nome;
    EXPECT_FALSE(r.error().empty());
  }
  // Changing a switch also fails when the settings file cannot be read.
  EXPECT_FALSE(chiama(p.app, "cambia_sorveglianza", R"({"attiva":true})"));
}

TEST(Profilo, PrimaEDopoLIntervista) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // With no profile file the answer is JSON null, not an error.
  EXPECT_EQ(chiama(p.app, "load_profile"), "null");
  EXPECT_EQ(chiama(p.app, "save_profile", std::string(R"({"profile":)") + PROFILO + "}"),
            testo_json((p.dati / "profile.json").string()));
  EXPECT_EQ(chiama(p.app, "load_profile"), PROFILO);
}

TEST(Onboarding, ConfigurazioneCompleta) {
  struct Caso {
    const char* nome;
    bool struttura;
    const char* profilo;       // null: no file
    const char* destinazione;  // null: no settings file
    std::string atteso;
  };
  // Onboarding counts as complete only when a saved structure, a profile and a non-blank
  // destination are all present. A whitespace-only destination counts as missing.
  const std::vector<Caso> casi = {
      {"primo avvio", false, nullptr, nullptr, "false"},
      {"tutto", true, PROFILO, "/tmp/Ordinati", "true"},
      {"destinazione bianca", true, PROFILO, "  \t", "false"},
      {"senza struttura", false, PROFILO, "/tmp/Ordinati", "false"},
      {"senza profilo", true, nullptr, "/tmp/Ordinati", "false"},
  };
  for (const auto& c : casi) {
    prova::CartellaProva t;
    prova::AppComandi p(t / "dati");
    stdfs::create_directories(p.dati);
    if (c.struttura) {
      ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Foto"}, "/tmp/Ordinati", 1}));
    }
    if (c.profilo) t.scrivi("dati/profile.json", c.profilo);
    if (c.destinazione) {
      ASSERT_TRUE(records::scrivi_impostazioni(p.dati, {{}, false, c.destinazione, true, true}));
    }
    EXPECT_EQ(chiama(p.app, "onboarding_completo"), c.atteso) << c.nome;
  }
}

TEST(Onboarding, ProfiloRottoEUnErrore) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("dati/profile.json", "[1,");
  auto r = chiama(p.app, "onboarding_completo");
  // A corrupt profile is reported as an error, not as "false".
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST(Autostart, AccesoSpentoEStato) {
  prova::CartellaProva t;
  // Pointing the config home at the test folder makes the XDG autostart entry land under it.
  prova::VariabileAmbiente config("XDG_CONFIG_HOME", (t / "config").string());
  prova::AppComandi p(t / "dati");
  p.app.avvio_al_login = avvio_login::avvio_al_login_xdg();
  const auto voce = t / "config" / "autostart" / "com.velmasta.app.desktop";
  EXPECT_EQ(chiama(p.app, "stato_autostart"), "false");
  EXPECT_EQ(chiama(p.app, "abilita_autostart"), "null");
  EXPECT_TRUE(stdfs::exists(voce));
  EXPECT_EQ(chiama(p.app, "stato_autostart"), "true");
  EXPECT_EQ(chiama(p.app, "disabilita_autostart"), "null");
  EXPECT_FALSE(stdfs::exists(voce));
  EXPECT_EQ(chiama(p.app, "stato_autostart"), "false");

  // An error from the enable hook is passed back word for word.
  p.app.avvio_al_login.abilita = []() -> Esito<void> { return errore("guasto dell'avvio"); };
  EXPECT_EQ(chiama(p.app, "abilita_autostart"), errore("guasto dell'avvio"));
  p.app.avvio_al_login = {};
  // With an empty hook set, the status query reports that start-at-login is not available.
  EXPECT_EQ(chiama(p.app, "stato_autostart"), errore("avvio all'accesso non disponibile"));
}

}  // namespace
}  // namespace velmasta::lib
