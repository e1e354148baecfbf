/*
 * Exercises the settings file `impostazioni.json`: its defaults when missing, its exact written
 * bytes, strict parsing, and the saving of single switches or of validated folders. The three
 * folder keys are required, while the two switches may be left out. A switch save reads the
 * current settings and rewrites all five keys, so unknown keys are lost and a damaged file blocks
 * the save. Folder validation applies a sequence of path rules and writes nothing on rejection.
 * Notifications go out through the app hooks only when the settings allow it.
 */
#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "records/impostazioni.hpp"
#include "records/notifica.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

// `AppProva` supplies the app's hooks (data folder, desktop folder) that tests replace, and
// `p.notifiche` collects the notifications sent through it.
class ImpostazioniTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path file() const { return p.dati / "impostazioni.json"; }
};

// Defaults are no sources, tutto_il_pc false, an empty destination and both switches on; reading
// them must not create the data folder.
TEST_F(ImpostazioniTest, SenzaFileValgonoIPredefiniti) {
  auto i = leggi_impostazioni_app(p.app);
  ASSERT_TRUE(i);
  EXPECT_EQ(*i, Impostazioni{});
  EXPECT_TRUE(*leggi_notifiche_attive(p.app));
  EXPECT_TRUE(*leggi_sorveglianza_attiva(p.app));
  EXPECT_EQ(
      json::scrivi_compatto(impostazioni_in_json(*i)),
      R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"","notifiche":true,"sorveglianza":true})");
  EXPECT_FALSE(stdfs::exists(p.dati));
}

TEST_F(ImpostazioniTest, ByteEsattiDelFile) {
  // Saving one switch with no file present writes the whole default object with only that switch
  // changed.
  ASSERT_TRUE(salva_notifiche_attive(p.app, false));
  EXPECT_EQ(prova::leggi(file()),
            "{\n  \"sorgenti\": [],\n  \"tutto_il_pc\": false,\n  \"destinazione\": \"\",\n"
            "  \"notifiche\": false,\n  \"sorveglianza\": true\n}");
  // Field order is sorgenti, tutto_il_pc, destinazione, notifiche, sorveglianza; spaces inside
  // paths are written verbatim, not trimmed.
  Impostazioni i{{"D:\\Foto", " E:\\Documenti"}, false, " D:\\Ordinati ", false, true};
  ASSERT_TRUE(scrivi_impostazioni(p.dati, i));
  EXPECT_EQ(prova::leggi(file()),
            "{\n  \"sorgenti\": [\n    \"D:\\\\Foto\",\n    \" E:\\\\Documenti\"\n  ],\n"
            "  \"tutto_il_pc\": false,\n  \"destinazione\": \" D:\\\\Ordinati \",\n"
            "  \"notifiche\": false,\n  \"sorveglianza\": true\n}");
  EXPECT_EQ(*leggi_impostazioni(p.dati), i);
}

// The first case lacks both switches and is still valid, so they are optional, but null is not
// accepted for them; wrong types, duplicate keys, a byte order mark, a trailing value and blank
// text all fail.
TEST_F(ImpostazioniTest, LetturaRigorosa) {
  struct Caso {
    std::string testo;
    bool valido;
  };
  std::vector<Caso> casi = {
      {R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"x"})", true},
      {R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"x","extra":[1]})", true},
      {R"({"sorgenti":[],"tutto_il_pc":false})", false},
      {R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"x","notifiche":null})", false},
      {R"({"sorgenti":null,"tutto_il_pc":false,"destinazione":"x"})", false},
      {R"({"sorgenti":[],"tutto_il_pc":0,"destinazione":"x"})", false},
      {R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"x","destinazione":"y"})", false},
      {"\xEF\xBB\xBF{\"sorgenti\":[],\"tutto_il_pc\":false,\"destinazione\":\"x\"}", false},
      {R"({"sorgenti":[],"tutto_il_pc":false,"destinazione":"x"} {})", false},
      {"  ", false},
  };
  for (const auto& c : casi) {
    // Each case overwrites the file before it is read, so cases do not affect one another.
    t.scrivi("dati/impostazioni.json", c.testo);
    EXPECT_EQ(leggi_impostazioni(p.dati).has_value(), c.valido) << c.testo;
  }
}

// An unknown key is read without error but disappears once a switch is saved, while the stored
// tutto_il_pc true survives the rewrite.
TEST_F(ImpostazioniTest, UnaChiaveInPiuSiPerdeAllaScrittura) {
  t.scrivi("dati/impostazioni.json",
           R"({"sorgenti":[],"tutto_il_pc":true,"destinazione":"x","sesta":1})");
  ASSERT_TRUE(salva_sorveglianza_attiva(p.app, false));
  auto testo = prova::leggi(file());
  EXPECT_EQ(testo.find("sesta"), std::string::npos);
  EXPECT_NE(testo.find("\"tutto_il_pc\": true"), std::string::npos);
}

// An unparsable file makes both save paths fail, and the broken text stays on disk.
TEST_F(ImpostazioniTest, FileDannegiatoBloccaSenzaSovrascrivere) {
  t.scrivi("dati/impostazioni.json", "{rotto");
  EXPECT_FALSE(salva_notifiche_attive(p.app, true));
  EXPECT_FALSE(valida_e_salva_cartelle(p.app, {{"/home/u/a"}, false, "/home/u/b", true, true}));
  EXPECT_EQ(prova::leggi(file()), "{rotto");
}

TEST_F(ImpostazioniTest, CartellaDatiNonTrovata) {
  // The data-folder hook is made to fail; its message must reach callers unchanged through both
  // reading and validated saving.
  p.app.cartella_dati = []() -> Esito<stdfs::path> {
    return errore("cartella dati non trovata: nessuna home");
  };
  EXPECT_EQ(leggi_notifiche_attive(p.app).error(), "cartella dati non trovata: nessuna home");
  EXPECT_EQ(valida_e_salva_cartelle(p.app, {}).error(), "cartella dati non trovata: nessuna home");
}

// The desktop hook returns a fixed path, so desktop matching is checked case- and
// slash-insensitively, and also when tutto_il_pc is on. Checks ignore surrounding blanks and blank
// sources, though error messages quote a source exactly as typed. Any component named Windows
// counts as a system folder. NUL, newline, DEL and U+0085 anywhere in a path are rejected.
TEST_F(ImpostazioniTest, SalvaCartelleRifiutiInOrdine) {
  const std::string NON_AMMESSI = "Percorso non valido: contiene caratteri non ammessi.";
  const std::string desktop = "C:\\Users\\utente\\Desktop";
  p.app.cartella_desktop = [desktop] { return std::optional<stdfs::path>(desktop); };
  struct Caso {
    Impostazioni nuove;
    std::string errore;  // empty: accepted
  };
  std::vector<Caso> casi = {
      {{{"D:\\Foto"}, false, "   ", true, true}, "Scegli una cartella di destinazione."},
      {{{"D:\\Foto"}, false, "Ordinati", true, true},
       "Scegli una cartella di destinazione con il percorso completo."},
      {{{"D:\\Foto"}, false, "C:Ordinati", true, true},
       "Scegli una cartella di destinazione con il percorso completo."},
      {{{"D:\\Foto"}, false, "C:\\Windows ", true, true},
       "La destinazione non può stare in una cartella di sistema."},
      {{{"D:\\Foto"}, false, "D:\\Backup\\Windows", true, true},
       "La destinazione non può stare in una cartella di sistema."},
      {{{"D:\\Foto"}, false, "c:/users/utente/DESKTOP", true, true},
       "Il Desktop non può essere la cartella di destinazione: Velmasta ci creerebbe sopra le sue "
       "cartelle e ti seppellirebbe la scrivania. Scegline un'altra — il Desktop resta "
       "utilizzabile come sorgente."},
      {{{"D:\\Foto"}, true, "C:\\Users\\utente\\Desktop", true, true},
       "Il Desktop non può essere la cartella di destinazione: Velmasta ci creerebbe sopra le sue "
       "cartelle e ti seppellirebbe la scrivania. Scegline un'altra — il Desktop resta "
       "utilizzabile come sorgente."},
      {{{"  ", "D:\\Foto"}, false, "d:\\foto\\ordinati\\", true, true},
       "La cartella di destinazione non può stare dentro «D:\\Foto», che è una cartella sorgente: "
       "Velmasta continuerebbe a ritrovare i file che ha appena sistemato. Scegline una fuori da "
       "lì."},
      {{{"D:\\Archivio\\Foto"}, false, "D:\\Archivio", true, true},
       "La cartella sorgente «D:\\Archivio\\Foto» sta dentro la cartella di destinazione: Velmasta "
       "finirebbe per rimescolare i file che ha già sistemato. Toglila dall'elenco o cambia "
       "destinazione."},
      {{{" D:\\Foto"}, false, "d:/foto", true, true},
       "« D:\\Foto» è insieme sorgente e destinazione: Velmasta sposterebbe i file dentro la "
       "cartella da cui li prende. Scegli una destinazione diversa."},
      {{{"D:\\Foto"}, false, std::string("D:\\Foto\0x", 9), true, true}, NON_AMMESSI},
      {{{"D:\\Foto"}, false, std::string("Ordinati\0", 9), true, true}, NON_AMMESSI},
      {{{std::string("D:\\Foto\0", 8)}, false, "D:\\Ordinati", true, true}, NON_AMMESSI},
      {{{"D:\\Fo\nto"}, false, "D:\\Ordinati", true, true}, NON_AMMESSI},
      {{{"D:\\Foto\n"}, false, "D:\\Ordinati", true, true}, NON_AMMESSI},
      {{{"D:\\Foto"}, false, "D:\\Ordi\x7Fnati", true, true}, NON_AMMESSI},
      {{{"D:\\Foto"}, false, "D:\\Ordi\u0085nati", true, true}, NON_AMMESSI},
      // Blanks around the destination and blank sources are passed over, as everywhere.
      {{{" \t", "D:\\Foto"}, false, "\tD:\\Ordinati\n", true, true}, ""},
      {{{"D:\\Foto"}, true, "D:\\Foto\\Ordinati", true, true}, ""},
      {{{"D:\\Foto"}, false, " D:\\Ordinati ", true, true}, ""},
      {{{"D:\\Foto"}, false, "C:\\Programmi\\Archivio", true, true}, ""},
  };
  for (const auto& c : casi) {
    // Removing the file first lets a rejected case prove that nothing was written.
    std::error_code ec;
    stdfs::remove(file(), ec);
    auto r = valida_e_salva_cartelle(p.app, c.nuove);
    if (c.errore.empty()) {
      ASSERT_TRUE(r) << c.nuove.destinazione << ": " << r.error();
      // On success the result is the settings file's path as text, and the destination is stored
      // exactly as given, blanks included.
      EXPECT_EQ(*r, fs::testo_percorso(file()));
      EXPECT_EQ(leggi_impostazioni(p.dati)->destinazione, c.nuove.destinazione);
    } else {
      // Every case has at least one source, so indexing the first one is in range.
      ASSERT_FALSE(r) << c.nuove.destinazione << " " << c.nuove.sorgenti[0];
      EXPECT_EQ(r.error(), c.errore);
      EXPECT_FALSE(stdfs::exists(file()));
    }
  }
}

// Saving folders keeps the switches already stored: notifiche stays false and sorveglianza stays
// true, even though the argument passes true and false for them.
TEST_F(ImpostazioniTest, SalvaCartelleTieneGliInterruttoriSalvati) {
  ASSERT_TRUE(salva_notifiche_attive(p.app, false));
  ASSERT_TRUE(valida_e_salva_cartelle(p.app, {{"D:\\Foto"}, false, "D:\\Ordinati", true, false}));
  auto i = *leggi_impostazioni(p.dati);
  EXPECT_FALSE(i.notifiche);
  EXPECT_TRUE(i.sorveglianza);
}

// "uno" is sent under the defaults and "due" is dropped once notifications are off. "tre" is sent
// again after the file is damaged, so unreadable settings count as notifications enabled.
TEST_F(ImpostazioniTest, NotificaSecondoLeImpostazioni) {
  invia_notifica(p.app, "uno");
  ASSERT_TRUE(salva_notifiche_attive(p.app, false));
  invia_notifica(p.app, "due");
  t.scrivi("dati/impostazioni.json", "rotto");
  invia_notifica(p.app, "tre");
  ASSERT_EQ(p.notifiche->size(), 2u);
  EXPECT_EQ((*p.notifiche)[0].titolo, "Velmasta");
  EXPECT_EQ((*p.notifiche)[0].corpo, "uno");
  EXPECT_EQ((*p.notifiche)[1].corpo, "tre");
}

}  // namespace
}  // namespace velmasta::records
