/*
 * Exercises the run journal kept as `diario.json` in a data folder: reading it, appending runs to
 * it, rewriting it whole, and deriving a history and a summary from it. A missing journal reads as
 * empty, and reading never creates the folder. An append reads the current list and writes the
 * whole list through a sibling `diario.json.tmp` that must be gone afterwards. A journal that
 * fails strict parsing, or a failed file-system look, makes the read and the append fail with the
 * exact error text. In those cases the bytes already on disk are never replaced.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

// Builds a run entry with `movimenti` numbered moves from C:\a to D:\Ordinati\Foto, marking odd
// indices as renamed: with 2 moves, 0.jpg is not renamed and 1.jpg is; every entry lists
// D:\Ordinati\Foto as its one created folder.
VoceDiario voce(std::string id, std::size_t movimenti, std::uint64_t creato = 1'700'000'000) {
  // Aggregate order is id, creation time, destination root, moves, created folders.
  VoceDiario v{id, creato, "D:\\Ordinati", {}, {"D:\\Ordinati\\Foto"}};
  for (std::size_t i = 0; i < movimenti; ++i) {
    v.spostamenti.push_back({"C:\\a\\" + std::to_string(i) + ".jpg",
                             "D:\\Ordinati\\Foto\\" + std::to_string(i) + ".jpg", i % 2 == 1});
  }
  return v;
}

// Each test gets its own fresh temporary folder; `dati` is only a path inside it and is not
// created by the fixture.
class DiarioTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path file() const { return dati / "diario.json"; }
};

// With no file, the journal, the history and the summary are all empty, and the summary's JSON
// still has every key with null or empty values.
TEST_F(DiarioTest, SenzaFileDiarioVuoto) {
  EXPECT_TRUE(leggi_diario(dati)->empty());
  EXPECT_TRUE(leggi_storico(dati).empty());
  EXPECT_EQ(riassumi_diario(dati), StatoDiario{});
  EXPECT_EQ(
      json::scrivi_compatto(stato_diario_in_json(riassumi_diario(dati))),
      R"({"annullabile":false,"ultimo":null,"totale_spostati":0,"ultimi_spostamenti":[],"ultime_cartelle_create":[]})");
  // None of the reads above may create the data folder.
  EXPECT_FALSE(stdfs::exists(dati));
  // An empty JSON array behaves exactly like a missing file.
  t.scrivi("dati/diario.json", "[]");
  EXPECT_TRUE(leggi_diario(dati)->empty());
  EXPECT_EQ(riassumi_diario(dati), StatoDiario{});
}

// The written bytes are pretty JSON with two-space indentation, doubled backslashes and no
// trailing newline.
TEST_F(DiarioTest, AggiuntaCreaIlFileConByteEsatti) {
  VoceDiario v{"run-1700000000-0",
               1700000000,
               "D:\\Ordinati",
               {{"C:\\x\\a.pdf", "D:\\Ordinati\\a (2).pdf", true}},
               {}};
  ASSERT_TRUE(aggiungi_voce_diario(dati, v));
  EXPECT_EQ(prova::leggi(file()),
            "[\n"
            "  {\n"
            "    \"id_run\": \"run-1700000000-0\",\n"
            "    \"creato\": 1700000000,\n"
            "    \"destinazione_root\": \"D:\\\\Ordinati\",\n"
            "    \"spostamenti\": [\n"
            "      {\n"
            "        \"da\": \"C:\\\\x\\\\a.pdf\",\n"
            "        \"a\": \"D:\\\\Ordinati\\\\a (2).pdf\",\n"
            "        \"rinominato\": true\n"
            "      }\n"
            "    ],\n"
            "    \"cartelle_create\": []\n"
            "  }\n"
            "]");
  // The entry read back compares equal to the one appended.
  EXPECT_EQ(*leggi_diario(dati), std::vector<VoceDiario>{v});
  EXPECT_FALSE(stdfs::exists(dati / "diario.json.tmp"));
  // Rewriting with an empty list yields the bare text "[]", not a multi-line empty array.
  ASSERT_TRUE(scrivi_diario(dati, {}));
  EXPECT_EQ(prova::leggi(file()), "[]");
}

// Three runs with 2, 0 and 4 moves: the history comes back newest first, the total is 2+0+4 = 6,
// and the last run is the last one appended.
TEST_F(DiarioTest, StoricoERiassunto) {
  for (auto [id, n] : {std::pair{"a", 2}, {"b", 0}, {"c", 4}}) {
    ASSERT_TRUE(aggiungi_voce_diario(dati, voce(id, n, 100)));
  }
  std::vector<std::string> ordine;
  for (const auto& v : leggi_storico(dati)) ordine.push_back(v.id_run);
  EXPECT_EQ(ordine, (std::vector<std::string>{"c", "b", "a"}));
  auto s = riassumi_diario(dati);
  EXPECT_TRUE(s.annullabile);
  EXPECT_EQ(s.totale_spostati, 6u);
  EXPECT_EQ(s.ultimo, (UltimaEsecuzione{"c", 4, 100}));
  // The recent-moves list compares equal to c's moves even though `voce` is called with a
  // different creation time here, because moves do not depend on it.
  EXPECT_EQ(s.ultimi_spostamenti, voce("c", 4).spostamenti);

  // A fourth run with 7 moves shows that the recent-moves list is capped at the first 5 of the
  // last run, while the total keeps summing: 6+7 = 13.
  ASSERT_TRUE(aggiungi_voce_diario(dati, voce("d", 7, 200)));
  s = riassumi_diario(dati);
  auto sette = voce("d", 7).spostamenti;
  EXPECT_EQ(s.ultimi_spostamenti, std::vector<MovimentoDiario>(sette.begin(), sette.begin() + 5));
  EXPECT_EQ(s.ultimo, (UltimaEsecuzione{"d", 7, 200}));
  EXPECT_EQ(s.totale_spostati, 13u);
  EXPECT_EQ(s.ultime_cartelle_create, std::vector<std::string>{"D:\\Ordinati\\Foto"});
  // Fixes the compact key order of the summary's JSON: annullabile, ultimo, then the totals.
  EXPECT_EQ(json::scrivi_compatto(stato_diario_in_json(s)).substr(0, 80),
            R"({"annullabile":true,"ultimo":{"id_run":"d","spostati":7,"creato":200},"totale_sp)");
  EXPECT_EQ(
      json::scrivi_compatto(voci_in_json({voce("x", 1)})),
      R"([{"id_run":"x","creato":1700000000,"destinazione_root":"D:\\Ordinati","spostamenti":[{"da":"C:\\a\\0.jpg","a":"D:\\Ordinati\\Foto\\0.jpg","rinominato":false}],"cartelle_create":["D:\\Ordinati\\Foto"]}])");
}

// Strict parsing: unknown keys and trailing whitespace are accepted, while each other case must
// fail with exactly the text given.
TEST_F(DiarioTest, LetturaRigorosa) {
  const std::string mov = R"({"da":"a","a":"b","rinominato":false})";
  struct Caso {
    std::string testo;
    std::string errore;  // empty: reads
  };
  std::vector<Caso> casi = {
      {R"([{"id_run":"r","creato":1,"destinazione_root":"d","spostamenti":[)" + mov +
           R"(],"cartelle_create":[],"altro":{"x":null}}] )",
       ""},
      {R"([{"id_run":"r","creato":1,"destinazione_root":"d","spostamenti":[]}])",
       "missing field `cartelle_create`"},
      {R"([{"id_run":"r","creato":-1,"destinazione_root":"d","spostamenti":[],"cartelle_create":[]}])",
       "invalid value: integer `-1`, expected u64"},
      {R"([{"id_run":"r","creato":1.5,"destinazione_root":"d","spostamenti":[],"cartelle_create":[]}])",
       "invalid type: floating point `1.5`, expected u64"},
      {R"([{"id_run":"r","creato":1,"destinazione_root":"d","spostamenti":[{"da":"a","a":"b","rinominato":null}],"cartelle_create":[]}])",
       "invalid type: null, expected a boolean"},
      {R"([{"id_run":"r","id_run":"s","creato":1,"destinazione_root":"d","spostamenti":[],"cartelle_create":[]}])",
       "duplicate field `id_run`"},
      {R"({"id_run":"r"})", "invalid type: map, expected a sequence"},
  };
  // An empty expected error means the text must parse; otherwise the failure message is compared
  // verbatim.
  for (const auto& c : casi) {
    auto r = voci_da_testo(c.testo);
    if (c.errore.empty()) {
      EXPECT_TRUE(r) << c.testo << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.testo;
      EXPECT_EQ(r.error(), c.errore);
    }
  }
  // A second top-level value and a leading UTF-8 byte order mark are both rejected.
  EXPECT_FALSE(voci_da_testo("[] []"));
  EXPECT_FALSE(voci_da_testo("\xEF\xBB\xBF[]"));
}

// A journal that parses as JSON but lacks a field blocks appends with the parse error and keeps
// its bytes, while the history and the summary fall back to empty.
TEST_F(DiarioTest, DiarioDannegiatoNonVieneMaiSovrascritto) {
  const std::string rotto =
      R"([{"id_run":"r","creato":1,"destinazione_root":"d","spostamenti":[{"da":"a","a":"b","rinominato":true}]}])";
  t.scrivi("dati/diario.json", rotto);
  EXPECT_EQ(leggi_diario(dati).error(), "missing field `cartelle_create`");
  EXPECT_EQ(aggiungi_voce_diario(dati, voce("nuova", 1)).error(),
            "missing field `cartelle_create`");
  EXPECT_EQ(prova::leggi(file()), rotto);
  EXPECT_TRUE(leggi_storico(dati).empty());
  EXPECT_EQ(riassumi_diario(dati), StatoDiario{});

  // A truncated multi-byte sequence fails as invalid UTF-8 rather than as a JSON error.
  t.scrivi("dati/diario.json", "[\"Attivit\xC3\"]");
  EXPECT_EQ(leggi_diario(dati).error(), "stream did not contain valid UTF-8");
}

// Whichever look of the reader fails, it is never taken for a missing journal: the read fails
// with the file system's text, and an append keeps every run already there.
TEST_F(DiarioTest, UnaOcchiataCheFallisceNonSvuotaIlDiario) {
  ASSERT_TRUE(aggiungi_voce_diario(dati, voce("a", 1)));
  const auto prima = prova::leggi(file());
  // A counting fake records how many stat looks a successful read makes, so the loop can fail each
  // of them in turn.
  fs::OperazioniFinte conta;
  ASSERT_TRUE(leggi_diario(dati, conta));
  const int occhiate = conta.chiamate(fs::Chiamata::Stato);
  ASSERT_GE(occhiate, 2);
  for (int n = 1; n <= occhiate; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    fs::OperazioniFinte lettura, aggiunta;
    // Separate fakes for the read and the append make the n-th look fail in each call
    // independently.
    lettura.fallisci(fs::Chiamata::Stato, EIO, n);
    aggiunta.fallisci(fs::Chiamata::Stato, EIO, n);
    auto voci = leggi_diario(dati, lettura);
    ASSERT_FALSE(voci);
    EXPECT_EQ(voci.error(), "Input/output error (os error 5)");
    auto r = aggiungi_voce_diario(dati, voce("b", 1), aggiunta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Input/output error (os error 5)");
    // After every failed append, the journal's bytes are still those written before the loop.
    EXPECT_EQ(prova::leggi(file()), prima);
  }
}

// A half-written temporary file left from an earlier write does not block the append: it is
// replaced and then no longer exists.
TEST_F(DiarioTest, TemporaneoRimastoVieneSostituito) {
  t.scrivi("dati/diario.json.tmp", "[{mezzo");
  ASSERT_TRUE(aggiungi_voce_diario(dati, voce("a", 1)));
  EXPECT_EQ(leggi_diario(dati)->size(), 1u);
  EXPECT_FALSE(stdfs::exists(dati / "diario.json.tmp"));
}

// The new run must not reach the file, and the previous journal's bytes stay as they were.
TEST_F(DiarioTest, ScritturaImpossibileLasciaIlVecchioDiario) {
  ASSERT_TRUE(aggiungi_voce_diario(dati, voce("a", 1)));
  auto prima = prova::leggi(file());
  // A folder where the temporary file must go makes the write fail before the rename.
  stdfs::create_directories(dati / "diario.json.tmp");
  EXPECT_FALSE(aggiungi_voce_diario(dati, voce("b", 1)));
  EXPECT_EQ(prova::leggi(file()), prima);
}

}  // namespace
}  // namespace velmasta::records
