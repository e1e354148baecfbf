/*
 * Checks the memory of unknown file extensions kept in estensioni_sconosciute.json.
 * aggiorna_ricordo_estensioni returns a warning naming only extensions never announced before. It
 * then saves the announced set, grown by the new ones, together with the set seen in this pass.
 * carica_ricordo reads the file back, and anything unreadable counts as an empty memory. Each
 * table case removes the data directory first, so cases do not leak into each other.
 */
#include <gtest/gtest.h>

#include "records/ricordo.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;
using Lista = std::vector<std::string>;

class RicordoTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path file() const { return dati / "estensioni_sconosciute.json"; }
  void scrivi(const std::string& testo) { t.scrivi("dati/estensioni_sconosciute.json", testo); }
};

TEST_F(RicordoTest, AvvisiEOrdineDeiByte) {
  struct Caso {
    std::string prima;  // the file before the pass; empty: none
    Lista set;
    std::optional<std::string> avviso;
    Ricordo dopo;
  };
  // Names are sorted by raw bytes, and the warning joins them with commas and "e" before the last.
  // "gia_dette" grows as a case-sensitive set with repeats collapsed, while "ultime_viste" is
  // replaced by this pass's set. Extra keys are ignored. A missing "gia_dette", a repeated key or
  // broken JSON all count as no memory, so every extension is announced again.
  std::vector<Caso> casi = {
      {"", {"dwg"}, "Ho trovato dei file .dwg: non li so ancora sistemare.", {{"dwg"}, {"dwg"}}},
      {"",
       {"xyz", "psd"},
       "Ho trovato dei file .psd e .xyz: non li so ancora sistemare.",
       {{"psd", "xyz"}, {"psd", "xyz"}}},
      {"",
       {"xyz", "dwg", "psd"},
       "Ho trovato dei file .dwg, .psd e .xyz: non li so ancora sistemare.",
       {{"dwg", "psd", "xyz"}, {"dwg", "psd", "xyz"}}},
      // Bytes decide: "Z" before "a", "ab" after its prefix "a", "è" after every ASCII letter.
      {"",
       {"è", "ab", "a", "Z"},
       "Ho trovato dei file .Z, .a, .ab e .è: non li so ancora sistemare.",
       {{"Z", "a", "ab", "è"}, {"Z", "a", "ab", "è"}}},
      {R"({"gia_dette":["dwg","psd"],"ultime_viste":["dwg"]})",
       {"psd"},
       std::nullopt,
       {{"dwg", "psd"}, {"psd"}}},
      {R"({"gia_dette":["dwg"],"ultime_viste":["dwg"]})", {}, std::nullopt, {{"dwg"}, {}}},
      {R"({"gia_dette":["DWG"]})",
       {"dwg"},
       "Ho trovato dei file .dwg: non li so ancora sistemare.",
       {{"DWG", "dwg"}, {"dwg"}}},
      {R"({"gia_dette":["xyz","abc","xyz"],"altro":1,"ultime_viste":["q","q"]})",
       {"abc", "m"},
       "Ho trovato dei file .m: non li so ancora sistemare.",
       {{"abc", "m", "xyz"}, {"abc", "m"}}},
      {R"({"ultime_viste":["dwg"]})",
       {"dwg"},
       "Ho trovato dei file .dwg: non li so ancora sistemare.",
       {{"dwg"}, {"dwg"}}},
      {R"({"gia_dette":["dwg"],"gia_dette":["dwg"]})",
       {"dwg"},
       "Ho trovato dei file .dwg: non li so ancora sistemare.",
       {{"dwg"}, {"dwg"}}},
      {"{rotto",
       {"dwg", "psd"},
       "Ho trovato dei file .dwg e .psd: non li so ancora sistemare.",
       {{"dwg", "psd"}, {"dwg", "psd"}}},
  };
  for (const auto& c : casi) {
    stdfs::remove_all(dati);
    if (!c.prima.empty()) scrivi(c.prima);
    EXPECT_EQ(aggiorna_ricordo_estensioni(dati, c.set), c.avviso) << c.prima;
    EXPECT_EQ(carica_ricordo(dati), c.dopo) << c.prima;
  }
}

TEST_F(RicordoTest, ByteEsattiDelFile) {
  // An empty set still writes the file but returns no warning. The layout is fixed: two-space
  // indent, "gia_dette" first, empty arrays as [], and no final newline.
  EXPECT_FALSE(aggiorna_ricordo_estensioni(dati, {}));
  EXPECT_EQ(prova::leggi(file()), "{\n  \"gia_dette\": [],\n  \"ultime_viste\": []\n}");
  ASSERT_TRUE(aggiorna_ricordo_estensioni(dati, {"psd", "dwg"}));
  EXPECT_EQ(prova::leggi(file()),
            "{\n  \"gia_dette\": [\n    \"dwg\",\n    \"psd\"\n  ],\n"
            "  \"ultime_viste\": [\n    \"dwg\",\n    \"psd\"\n  ]\n}");
}

TEST_F(RicordoTest, LetturaSilenziosa) {
  // A missing file or missing keys give empty lists, and order is kept as stored ("b" before "a").
  // Wrong element types, null, trailing content, a byte-order mark or a lone byte that is not
  // valid UTF-8 give an empty memory.
  EXPECT_EQ(carica_ricordo(dati), Ricordo{});
  scrivi("{}");
  EXPECT_EQ(carica_ricordo(dati), Ricordo{});
  scrivi(R"({"gia_dette":["b","a"]})");
  EXPECT_EQ(carica_ricordo(dati), (Ricordo{{"b", "a"}, {}}));
  for (std::string rotto : {"", "[]", R"({"gia_dette":[1]})", R"({"gia_dette":null})", "{} {}",
                            "\xEF\xBB\xBF{}", "{\"gia_dette\":[\"\xC3\"]}"}) {
    scrivi(rotto);
    EXPECT_EQ(carica_ricordo(dati), Ricordo{}) << rotto;
  }
}

TEST_F(RicordoTest, SalvataggioFallitoSoloSuStandardError) {
  // Saving fails because the data path is a file. The warning is still returned, and the failure
  // goes only to standard error with the "[velmasta]" prefix and the system's text.
  t.scrivi("dati", "un file dove andrebbe la cartella");
  testing::internal::CaptureStderr();
  auto avviso = aggiorna_ricordo_estensioni(dati, {"dwg"});
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(avviso, "Ho trovato dei file .dwg: non li so ancora sistemare.");
  EXPECT_EQ(err,
            "[velmasta] non riesco a ricordare le estensioni sconosciute: Not a directory (os "
            "error 20)\n");
  // Nothing was remembered, so the next pass announces it again.
  stdfs::remove(dati);
  EXPECT_EQ(aggiorna_ricordo_estensioni(dati, {"dwg"}), avviso);
  EXPECT_FALSE(aggiorna_ricordo_estensioni(dati, {"dwg"}));
}

}  // namespace
}  // namespace velmasta::records
