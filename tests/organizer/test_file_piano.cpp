/*
 * Checks how the plan and the folder structure are written to and read back from the data folder,
 * and how folder lists are merged. Saving the plan puts the extended serialization in plan.json,
 * replaces it on each save and passes back failures of the data folder lookup. The structure
 * round-trips through struttura.json, and malformed JSON, wrongly typed fields or an unusable path
 * make loading fail.
 */
#include <gtest/gtest.h>

#include "organizer/file_piano.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;

class FilePianoTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder and an app whose data folder is dati/annidata inside
  // it.
  prova::CartellaProva t;
  prova::AppProva p{t / "dati" / "annidata"};
};

TEST_F(FilePianoTest, SalvaPianoScriveLaFormaEstesaESovrascrive) {
  PianoVelmasto piano;
  piano.creato = 5;
  piano.cartelle = {"Foto"};
  auto percorso = salva_piano(p.app, piano);
  ASSERT_TRUE(percorso) << percorso.error();
  EXPECT_EQ(*percorso, (p.dati / "plan.json").string());
  EXPECT_EQ(prova::leggi(p.dati / "plan.json"), serializza_piano_esteso(piano));

  piano.spostamenti.push_back({"/a/b.txt", "Foto", "x"});
  ASSERT_TRUE(salva_piano(p.app, piano));
  EXPECT_EQ(prova::leggi(p.dati / "plan.json"), serializza_piano_esteso(piano));
  // After an overwrite no temporary plan.json.tmp may remain beside the saved file.
  EXPECT_FALSE(stdfs::exists(p.dati / "plan.json.tmp"));
}

TEST_F(FilePianoTest, SalvaPianoRiportaGliErrori) {
  // The lookup's error text must come back from salva_piano word for word.
  p.app.cartella_dati = []() -> Esito<stdfs::path> {
    return errore("cartella dati non trovata: nessuna casa");
  };
  EXPECT_EQ(salva_piano(p.app, {}).error(), "cartella dati non trovata: nessuna casa");

  // A file where the data folder should be.
  t.scrivi("occupata", "x");
  prova::AppProva bloccata{t / "occupata"};
  EXPECT_FALSE(salva_piano(bloccata.app, {}));
}

TEST_F(FilePianoTest, StrutturaAndataERitorno) {
  EXPECT_FALSE(carica_struttura(p.dati));
  Struttura vuota{{}, "D:\\Ordinati", 7};
  ASSERT_TRUE(salva_struttura(p.dati, vuota));
  // Two-space indentation, keys in the order cartelle, destinazione, creato, and the backslash
  // escaped.
  EXPECT_EQ(prova::leggi(p.dati / "struttura.json"),
            "{\n  \"cartelle\": [],\n  \"destinazione\": \"D:\\\\Ordinati\",\n  \"creato\": 7\n}");
  EXPECT_EQ(carica_struttura(p.dati), vuota);

  Struttura s{{"Lavoro/Fatture", "Foto"}, "/home/a/Ordinati", 1700000000};
  ASSERT_TRUE(salva_struttura(p.dati, s));
  EXPECT_EQ(carica_struttura(p.dati), s);
}

TEST_F(FilePianoTest, StrutturaIlleggibileEAssente) {
  struct Caso {
    std::string testo;
    bool leggibile;
  };
  // Extra keys and any key order are accepted; a negative or fractional creato, a non-string
  // folder, a null or missing destinazione, a repeated key, a stray byte or empty text are not.
  std::vector<Caso> casi = {
      {R"({"cartelle":["A"],"destinazione":"d","creato":1,"altro":{"x":[]}})", true},
      {R"({"creato":1,"destinazione":"d","cartelle":[]})", true},
      {R"({"cartelle":["A"],"destinazione":"d","creato":-1})", false},
      {R"({"cartelle":["A"],"destinazione":"d","creato":1.5})", false},
      {R"({"cartelle":["A",3],"destinazione":"d","creato":1})", false},
      {R"({"cartelle":["A"],"destinazione":null,"creato":1})", false},
      {R"({"cartelle":["A"],"creato":1})", false},
      {R"({"cartelle":["A"],"destinazione":"d","creato":1,"creato":2})", false},
      {"{\"cartelle\":[\"\xFF\"],\"destinazione\":\"d\",\"creato\":1}", false},
      {"", false},
  };
  for (const auto& c : casi) {
    t.scrivi("dati/annidata/struttura.json", c.testo);
    EXPECT_EQ(carica_struttura(p.dati).has_value(), c.leggibile) << c.testo;
  }
  // A folder where the file should be.
  stdfs::remove(p.dati / "struttura.json");
  stdfs::create_directory(p.dati / "struttura.json");
  EXPECT_FALSE(carica_struttura(p.dati));
  EXPECT_FALSE(salva_struttura(p.dati, {}));
}

TEST(UnisciCartelle, TieneLEsistenteEAggiungeUnaVolta) {
  using L = std::vector<std::string>;
  // Existing names stay as given, repeats included; each new name is appended once if absent, so
  // "B" is skipped, "C" added once and "a" kept as distinct from "A".
  EXPECT_EQ(unisci_cartelle({"A", "B", "A"}, {"B", "C", "C", "a"}), (L{"A", "B", "A", "C", "a"}));
  EXPECT_EQ(unisci_cartelle({"A", "B", "A"}, {}), (L{"A", "B", "A"}));
  EXPECT_EQ(unisci_cartelle({}, {"x/y", "x\\y", "x/y ", "x/y"}), (L{"x/y", "x\\y", "x/y "}));
}

}  // namespace
}  // namespace velmasta::organizer
