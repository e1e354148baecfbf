/*
 * Tests the user profile kept as "profile.json" in the app's data folder: saving and reading it,
 * serializing it to compact text, strict parsing of that text, and turning it into a readable
 * sentence. Each fixture test gets a fresh test folder whose "dati" subfolder is the data folder.
 * leggi_profilo_app and salva_profilo find that folder through p.app, while leggi_profilo takes it
 * directly. The last test needs no files.
 */
#include <gtest/gtest.h>

#include "records/profilo.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

// Its strings hold a quote, a backslash and a newline, and one list is empty, so escaping and
// empty-array layout both show up in the saved bytes.
ProfiloUtente esempio() {
  return {"Architetta \"libera\" professionista",
          "Lavoro\\progetti\nsera",
          true,
          {"Cliente", "Anno"},
          {"dwg"},
          {},
          "Per anno",
          "Medio",
          "Italiano",
          {"D:\\Privato"}};
}

class ProfiloTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path file() const { return p.dati / "profile.json"; }
};

TEST_F(ProfiloTest, SenzaFileNessunProfilo) {
  auto letto = leggi_profilo_app(p.app);
  ASSERT_TRUE(letto);
  // With no file, reading succeeds but holds no profile, and that empty result serializes as
  // "null" rather than failing.
  EXPECT_FALSE(*letto);
  EXPECT_EQ(serializza_profilo(*letto), "null");
}

TEST_F(ProfiloTest, SalvaByteEsattiERilettura) {
  auto percorso = salva_profilo(p.app, esempio());
  ASSERT_TRUE(percorso) << percorso.error();
  EXPECT_EQ(*percorso, file().string());
  // The saved file uses two-space indentation, writes an empty array as "[]" on one line, and has
  // no trailing newline.
  EXPECT_EQ(prova::leggi(file()),
            "{\n"
            "  \"occupazione\": \"Architetta \\\"libera\\\" professionista\",\n"
            "  \"uso_pc\": \"Lavoro\\\\progetti\\nsera\",\n"
            "  \"ha_clienti\": true,\n"
            "  \"raggruppa_per\": [\n    \"Cliente\",\n    \"Anno\"\n  ],\n"
            "  \"tipi_file\": [\n    \"dwg\"\n  ],\n"
            "  \"cartelle_pilastro\": [],\n"
            "  \"separa_per_data\": \"Per anno\",\n"
            "  \"dettaglio_cartelle\": \"Medio\",\n"
            "  \"lingua_nomi\": \"Italiano\",\n"
            "  \"escludi\": [\n    \"D:\\\\Privato\"\n  ]\n"
            "}");
  auto letto = leggi_profilo(p.dati);
  ASSERT_TRUE(letto && *letto);
  EXPECT_EQ(**letto, esempio());
  // serializza_profilo gives the compact form of the same fields in the same order, with the same
  // escapes.
  EXPECT_EQ(
      serializza_profilo(*letto),
      R"({"occupazione":"Architetta \"libera\" professionista","uso_pc":"Lavoro\\progetti\nsera","ha_clienti":true,"raggruppa_per":["Cliente","Anno"],"tipi_file":["dwg"],"cartelle_pilastro":[],"separa_per_data":"Per anno","dettaglio_cartelle":"Medio","lingua_nomi":"Italiano","escludi":["D:\\Privato"]})");
}

TEST_F(ProfiloTest, LetturaRigorosa) {
  const std::string resto =
      R"("uso_pc":"","raggruppa_per":[],"tipi_file":[],"cartelle_pilastro":[],)"
      R"("separa_per_data":"","dettaglio_cartelle":"","lingua_nomi":"","escludi":[])";
  struct Caso {
    std::string testo;
    std::string errore;  // empty: reads
  };
  // An unknown key with a nested value is accepted, and so is whitespace around the object; key
  // case matters, and types are not coerced, so "true" as a string and null are rejected, as are a
  // repeated key and a top-level non-object.
  std::vector<Caso> casi = {
      {"{\"occupazione\":\"x\",\"ha_clienti\":false," + resto + ",\"undicesima\":{\"a\":[null]}}",
       ""},
      {" \r\n\t{\"occupazione\":\"x\",\"ha_clienti\":false," + resto + "}\n ", ""},
      {"{\"Occupazione\":\"x\",\"ha_clienti\":false," + resto + "}", "missing field `occupazione`"},
      {"{\"occupazione\":\"x\",\"ha_clienti\":\"true\"," + resto + "}",
       "invalid type: string \"true\", expected a boolean"},
      {"{\"occupazione\":null,\"ha_clienti\":false," + resto + "}",
       "invalid type: null, expected a string"},
      {"{\"occupazione\":\"x\",\"occupazione\":\"y\",\"ha_clienti\":false," + resto + "}",
       "duplicate field `occupazione`"},
      {"\"profilo\"", "invalid type: string \"profilo\", expected struct ProfiloUtente"},
  };
  for (const auto& c : casi) {
    auto r = deserializza_profilo_testo(c.testo);
    if (c.errore.empty()) {
      EXPECT_TRUE(r) << c.testo << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.testo;
      EXPECT_EQ(r.error(), c.errore);
    }
  }
  // Empty text, whitespace only, trailing text after the object and a leading byte-order mark all
  // fail to parse.
  for (std::string rotto : {"", "  \n", "{} x", "\xEF\xBB\xBF{}"}) {
    EXPECT_FALSE(deserializza_profilo_testo(rotto)) << rotto;
  }
}

TEST_F(ProfiloTest, FileVuotoECartellaSonoErrori) {
  t.scrivi("dati/profile.json", "");
  auto vuoto = leggi_profilo(p.dati);
  ASSERT_FALSE(vuoto);
  EXPECT_FALSE(vuoto.error().empty());

  // The text stops in the middle of a multibyte UTF-8 sequence, so reading fails on the encoding
  // before any JSON error.
  t.scrivi("dati/profile.json", "{\"occupazione\":\"Attivit\xC3");
  EXPECT_EQ(leggi_profilo(p.dati).error(), "stream did not contain valid UTF-8");

  stdfs::remove(file());
  // With a directory at the file's path, reading reports the OS error text and saving fails as
  // well.
  stdfs::create_directories(file());
  EXPECT_EQ(leggi_profilo(p.dati).error(), "Is a directory (os error 21)");
  EXPECT_FALSE(salva_profilo(p.app, esempio()));
}

TEST_F(ProfiloTest, ChiaveInPiuSparisceAlSalvataggio) {
  ASSERT_TRUE(salva_profilo(p.app, esempio()));
  auto testo = prova::leggi(file());
  // The extra key goes right after the opening brace; reading accepts it but keeps no trace of it,
  // so the next save drops it.
  testo.insert(1, "\"extra\":[1,2],");
  t.scrivi("dati/profile.json", testo);
  auto letto = leggi_profilo(p.dati);
  ASSERT_TRUE(letto && *letto);
  ASSERT_TRUE(salva_profilo(p.app, **letto));
  EXPECT_EQ(prova::leggi(file()).find("extra"), std::string::npos);
}

TEST_F(ProfiloTest, CartellaDatiNonTrovata) {
  // A failing data-folder lookup makes both reading and saving fail, and its message is passed
  // through unchanged.
  p.app.cartella_dati = []() -> Esito<stdfs::path> {
    return errore("cartella dati non trovata: nessuna home");
  };
  EXPECT_EQ(leggi_profilo_app(p.app).error(), "cartella dati non trovata: nessuna home");
  EXPECT_EQ(salva_profilo(p.app, esempio()).error(), "cartella dati non trovata: nessuna home");
}

TEST(DescriviProfilo, Testo) {
  EXPECT_EQ(
      descrivi_profilo(esempio()),
      "Occupazione: Architetta \"libera\" professionista. Uso del PC: Lavoro\\progetti\nsera. "
      "Ha clienti: sì. Raggruppa per (priorità): Cliente, Anno. Tipi di file principali: dwg. "
      "Cartelle pilastro da mantenere: . Separazione per data: Per anno. Dettaglio cartelle: "
      "Medio. Lingua nomi cartelle: Italiano.");
  // Fields are written raw, without quoting, and list items are joined with ", ", so "a, b" cannot
  // be told apart from two items; false prints "no", and escludi never appears.
  ProfiloUtente vuoto;
  vuoto.raggruppa_per = {"", "a, b"};
  vuoto.escludi = {"C:\\Segreto"};
  EXPECT_EQ(
      descrivi_profilo(vuoto),
      "Occupazione: . Uso del PC: . Ha clienti: no. Raggruppa per (priorità): , a, b. Tipi di "
      "file principali: . Cartelle pilastro da mantenere: . Separazione per data: . Dettaglio "
      "cartelle: . Lingua nomi cartelle: .");
}

}  // namespace
}  // namespace velmasta::records
