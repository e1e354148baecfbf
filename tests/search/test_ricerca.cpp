/*
 * Tests the file search: splitting a query into terms, the indexed search in IndiceRicerca and
 * cerca_nell_indice, the mapping of extensions to categories, reading filters from JSON, writing
 * results as JSON, and the index status. Each indexed search is checked against
 * cerca_come_da_definizione, a direct pass over the same records. The index is built either from
 * the records or from several SegmentoIndice filled one record at a time, and records() must give
 * back the input either way. Expected names are listed in ranked order, so each case also checks
 * the sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/unicode.hpp"
#include "search/ricerca.hpp"
#include "search/stato_indice.hpp"

namespace velmasta::search {
namespace {

// The search spelled out plainly over the list of records, as the behaviour is defined.
std::vector<RisultatoRicerca> cerca_come_da_definizione(const std::vector<FileRecord>& records,
                                                        std::string_view query,
                                                        const FiltriRicerca& filtri) {
  // Terms come back lower-cased and split on any whitespace. A query made only of whitespace has
  // no terms and returns nothing, whatever the filters.
  auto termini = estrai_termini_ricerca(query);
  if (termini.empty()) return {};
  // Each hit carries a flag that is true when every term lies in the name alone. The flag is the
  // first sort key.
  std::vector<std::pair<RisultatoRicerca, bool>> colpi;
  for (const auto& r : records) {
    // Name and path are lower-cased with the same function as the terms, so matching ignores case.
    // Matching is by substring, so a term such as "docs\\foto" can span a separator in the path.
    std::string nome = unicode::minuscolo(r.name);
    std::string percorso = unicode::minuscolo(r.path);
    // Each term must appear in the name or the path, but different terms may match different
    // fields. A repeated term only repeats the same check.
    bool tutti = std::all_of(termini.begin(), termini.end(), [&](auto& t) {
      return nome.find(t) != std::string::npos || percorso.find(t) != std::string::npos;
    });
    if (!tutti) continue;
    Categoria c = categoria_di_estensione(r.extension);
    // An empty category list means no category filter at all.
    if (!filtri.categorie.empty() &&
        std::find(filtri.categorie.begin(), filtri.categorie.end(), c) == filtri.categorie.end()) {
      continue;
    }
    // Once either bound is set, a record without a modification time is dropped. Both bounds are
    // inclusive, so a reversed range such as 9..8 keeps nothing.
    if (filtri.data_da || filtri.data_a) {
      if (!r.modified) continue;
      if (filtri.data_da && *r.modified < *filtri.data_da) continue;
      if (filtri.data_a && *r.modified > *filtri.data_a) continue;
    }
    // For "Mare 2023", "mare 2023.jpg" holds both terms in its name. "mare.jpg" gets "2023" only
    // from its folder, so it ranks second although its time is 500 against 1.
    bool nel_nome = std::all_of(termini.begin(), termini.end(),
                                [&](auto& t) { return nome.find(t) != std::string::npos; });
    colpi.push_back({{r.path, r.name, r.extension, r.size, r.modified, c}, nel_nome});
  }
  // Name hits come before path-only hits, then newer times come first. A missing time counts as 0,
  // and the stable sort keeps record order on ties.
  std::stable_sort(colpi.begin(), colpi.end(), [](auto& a, auto& b) {
    if (a.second != b.second) return a.second;
    return a.first.modified.value_or(0) > b.first.modified.value_or(0);
  });
  std::vector<RisultatoRicerca> out;
  // The cap is applied after sorting, so the highest-ranked hits are the ones kept.
  for (std::size_t i = 0; i < colpi.size() && i < MASSIMO_RISULTATI; ++i) {
    out.push_back(colpi[i].first);
  }
  return out;
}

std::vector<std::string> nomi(const std::vector<RisultatoRicerca>& r) {
  std::vector<std::string> out;
  for (const auto& x : r) out.push_back(x.name);
  return out;
}

// The name is the text after the last slash or backslash. When there is neither, npos + 1 wraps to
// 0 and the whole path becomes the name. The extension is the lower-cased text after the last dot,
// or empty without a dot, so "C:\\Docs\\FOTO.PNG" gives "FOTO.PNG" and "png", and "Makefile" gives
// "". The size is always 1.
FileRecord rec(std::string path, std::optional<std::uint64_t> modified = 10) {
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  auto punto = name.rfind('.');
  std::string ext = punto == std::string::npos ? "" : unicode::minuscolo(name.substr(punto + 1));
  return {path, name, ext, 1, modified};
}

// Shows non-breaking spaces and tabs splitting terms, "È" lowered to "è", and a repeated term kept
// twice. Newlines and ideographic spaces alone give no terms.
TEST(Ricerca, TerminiDellaQuery) {
  EXPECT_EQ(estrai_termini_ricerca("  FOTO\u00A0Mare  foto\tÈVVIVA "),
            (std::vector<std::string>{"foto", "mare", "foto", "èvviva"}));
  EXPECT_TRUE(estrai_termini_ricerca(" \u3000\n").empty());
}

TEST(Ricerca, CasiDelComportamento) {
  std::vector<FileRecord> r = {
      rec("C:\\Foto\\2023\\mare.jpg", 500),
      rec("D:\\Altro\\mare 2023.jpg", 1),
      rec("C:\\Docs\\FOTO.PNG", 7),
      rec("C:\\Docs\\foto.png", 8),
      rec("C:\\Docs\\senza_data.pdf", std::nullopt),
      rec("C:\\Docs\\zero.pdf", 0),
      rec("C:\\Docs\\photo.tif", 20),
      rec("C:\\Docs\\Makefile", 30),
  };
  IndiceRicerca indice(r);
  // Every query is checked against the direct pass before its names are returned, so each
  // expectation below also compares the two implementations.
  auto cerca = [&](std::string_view q, FiltriRicerca f = {}) {
    auto trovati = cerca_nell_indice(indice, q, f);
    EXPECT_EQ(trovati, cerca_come_da_definizione(r, q, f)) << q;
    return nomi(trovati);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(cerca("", {}), V{});
  EXPECT_EQ(cerca("  \t", {{Categoria::Altro}, 0, 99}), V{});
  // Both terms in the name rank first, whatever the dates.
  EXPECT_EQ(cerca("Mare 2023"), (V{"mare 2023.jpg", "mare.jpg"}));
  // "foto.png" (time 8) comes before "FOTO.PNG" (7) among the name hits. "mare.jpg" matches only
  // through its folder "Foto", and "photo.tif" does not match at all.
  EXPECT_EQ(cerca("FOTO"), (V{"foto.png", "FOTO.PNG", "mare.jpg"}));
  // The backslash term occurs only in paths, so both hits are path-only and are ordered by time, 8
  // then 7.
  EXPECT_EQ(cerca("docs\\foto"), (V{"foto.png", "FOTO.PNG"}));
  // The range 8..8 keeps only the record whose time is exactly 8.
  EXPECT_EQ(cerca("png", {{}, 8, 8}), V{"foto.png"});
  // "docs" is in no name, so all hits are path-only and run by time: 30, 20, 8, 7, 0.
  // "senza_data.pdf" is dropped because a bound is set and it has no time.
  EXPECT_EQ(cerca("docs", {{}, std::nullopt, 100}),
            (V{"Makefile", "photo.tif", "foto.png", "FOTO.PNG", "zero.pdf"}));
  EXPECT_EQ(cerca("senza"), V{"senza_data.pdf"});
  EXPECT_EQ(cerca("senza", {{}, std::nullopt, 100}), V{});
  EXPECT_EQ(cerca("docs", {{}, 9, 8}), V{});
  // A record without an extension and the ".tif" one fall under Altro, while the pdf and png
  // records do not.
  EXPECT_EQ(cerca("docs", {{Categoria::Altro}, std::nullopt, std::nullopt}),
            (V{"Makefile", "photo.tif"}));
  // Both names contain "mare", so time alone orders them: 500 before 1.
  EXPECT_EQ(cerca("mare", {{Categoria::Immagini, Categoria::Video}, std::nullopt, std::nullopt}),
            (V{"mare.jpg", "mare 2023.jpg"}));
  // Among equal flags: no time counts as 0 and keeps index order against a time of 0.
  EXPECT_EQ(cerca(".pdf"), (V{"senza_data.pdf", "zero.pdf"}));
}

// Of the 250 records, the 84 with i divisible by 3 hold the term only in a folder; the other 166
// hold it in their name. The cap of 200 keeps all 166 name hits and then 34 folder-only hits. So
// the first result starts with "chiave" and the last with "f". The times i*7%250 scatter the order
// within each group.
TEST(Ricerca, DuecentoRisultatiAlPiu) {
  std::vector<FileRecord> r;
  for (int i = 0; i < 250; ++i) {
    // Every third record holds the term only in its folder.
    std::string path = i % 3 == 0 ? "C:\\Chiave\\f" + std::to_string(i) + ".txt"
                                  : "C:\\x\\chiave" + std::to_string(i) + ".txt";
    r.push_back(rec(path, static_cast<std::uint64_t>(i * 7 % 250)));
  }
  IndiceRicerca indice(r);
  auto trovati = cerca_nell_indice(indice, "CHIAVE", {});
  ASSERT_EQ(trovati.size(), 200u);
  EXPECT_EQ(trovati, cerca_come_da_definizione(r, "CHIAVE", {}));
  EXPECT_EQ(trovati.front().name.substr(0, 6), "chiave");
  EXPECT_EQ(trovati.back().name.substr(0, 1), "f");
}

// Records whose texts the compact index must keep apart: capitals beyond ASCII, lower-casing
// that changes lengths or depends on context, names and extensions that are not the path's
// end, line feeds inside names. Every search must give what the plain list gives.
TEST(Ricerca, IndiceCompattoComeLaListaDeiRecord) {
  // The pieces include separators, dots, spaces, line feeds and letters whose lower case changes
  // length or depends on context. Joined at random, they give paths, names and extensions that
  // disagree with each other.
  const std::vector<std::string> pezzi = {"Foto", "MARE",   "città", "ÉTÉ",  "İzmir", "ΟΔΟΣ",   "Σ",
                                          "σ",    "straße", "a\nb",  "2023", "x",     "ǅ",      "Ⱥ",
                                          "\\",   "/",      " ",     ".",    "é",     "E\u0301"};
  // A fixed seed makes every run draw the same records and queries.
  std::mt19937 caso(12345);
  auto pezzo = [&] { return pezzi[caso() % pezzi.size()]; };
  std::vector<FileRecord> records;
  for (int i = 0; i < 600; ++i) {
    FileRecord r;
    r.path = "C:\\" + pezzo() + pezzo() + "\\" + pezzo() + pezzo();
    // The name is either the path's last part, an unrelated "piece.piece", empty, or the whole
    // path, so names are not always the end of the path.
    switch (caso() % 4) {
      case 0:
        r.name = r.path.substr(r.path.rfind('\\') + 1);
        break;
      case 1:
        r.name = pezzo() + "." + pezzo();
        break;
      case 2:
        r.name = "";
        break;
      default:
        r.name = r.path;
        break;
    }
    // One extension in three keeps its original case, so deriving categories from mixed-case
    // extensions is exercised too.
    r.extension = caso() % 3 == 0 ? pezzo() : unicode::minuscolo(pezzo());
    r.size = caso();
    // One record in five has no time, and the rest fall in 0..3. The many ties make the stable
    // order matter.
    if (caso() % 5 != 0) r.modified = caso() % 4;
    records.push_back(r);
  }
  // Several segments, as a large index has.
  std::vector<SegmentoIndice> segmenti(5);
  // i*5/600 sends records 0..119 to segment 0, 120..239 to segment 1, and so on up to 480..599 in
  // segment 4, keeping record order across segments.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    ASSERT_TRUE(
        segmenti[i * 5 / records.size()].aggiungi(r.path, r.name, r.extension, r.size, r.modified));
  }
  IndiceRicerca indice(std::move(segmenti));
  // Both ways of building the index must give back every record, in order and unchanged.
  EXPECT_EQ(indice.records(), records);
  EXPECT_EQ(IndiceRicerca(records).records(), records);
  // The filter sets are: none, Altro only, times 1..2, and an upper bound of 0, which keeps only
  // records timed exactly 0.
  std::vector<FiltriRicerca> filtri = {
      {}, {{Categoria::Altro}, std::nullopt, std::nullopt}, {{}, 1, 2}, {{}, std::nullopt, 0}};
  int con_colpi = 0;
  // Even queries add a second, lower-cased term. Every seventh query is replaced by two pieces
  // joined without a space, one term mixing cases; at q = 0 the replacement wins.
  for (int q = 0; q < 300; ++q) {
    std::string query = pezzo();
    if (q % 2 == 0) query += " " + unicode::minuscolo(pezzo());
    if (q % 7 == 0) query = unicode::minuscolo(pezzo()) + pezzo();
    const auto& f = filtri[static_cast<std::size_t>(q) % filtri.size()];
    auto trovati = cerca_nell_indice(indice, query, f);
    ASSERT_EQ(trovati, cerca_come_da_definizione(records, query, f)) << query;
    con_colpi += !trovati.empty();
  }
  // More than half of the 300 queries must find something, so the comparison is not mostly between
  // empty lists.
  EXPECT_GT(con_colpi, 150);
}

TEST(Ricerca, Categorie) {
  struct Caso {
    const char* estensione;
    Categoria categoria;
  };
  const std::vector<Caso> casi = {
      {"jpg", Categoria::Immagini},  {"JPG", Categoria::Immagini}, {"svg", Categoria::Immagini},
      {"heic", Categoria::Immagini}, {"tif", Categoria::Altro},    {"txt", Categoria::Documenti},
      {"md", Categoria::Documenti},  {"webm", Categoria::Video},   {"tsx", Categoria::Codice},
      {"yaml", Categoria::Codice},   {"flac", Categoria::Audio},   {"7z", Categoria::Archivi},
      {"xml", Categoria::Altro},     {"toml", Categoria::Altro},   {"", Categoria::Altro},
  };
  // Matching ignores the extension's case ("JPG"). An empty extension and the unlisted ones shown
  // map to Altro.
  for (const auto& c : casi) EXPECT_EQ(categoria_di_estensione(c.estensione), c.categoria);
  EXPECT_EQ(nome_categoria(Categoria::Archivi), "archivi");
}

// Unknown keys such as "x" are ignored, and null is accepted for a date bound but not for the
// category list. Category names must be lower case. Negative, fractional or quoted numbers and
// repeated keys are refused, and so is a top-level array. Error texts are compared exactly.
TEST(Ricerca, LetturaDeiFiltri) {
  struct Caso {
    const char* testo;
    std::optional<FiltriRicerca> atteso;
    const char* errore;
  };
  const std::vector<Caso> casi = {
      {"{}", FiltriRicerca{}, ""},
      {R"({"categorie":["immagini","altro"],"data_da":5,"data_a":null,"x":[1]})",
       FiltriRicerca{{Categoria::Immagini, Categoria::Altro}, 5, std::nullopt}, ""},
      {R"({"categorie":null})", std::nullopt, "invalid type: null, expected a sequence"},
      {R"({"categorie":["Immagini"]})", std::nullopt,
       "unknown variant `Immagini`, expected one of `immagini`, `documenti`, `video`, "
       "`codice`, `audio`, `archivi`, `altro`"},
      {R"({"categorie":[3]})", std::nullopt,
       "invalid type: integer `3`, expected variant identifier"},
      {R"({"data_da":-1})", std::nullopt, "invalid value: integer `-1`, expected u64"},
      {R"({"data_a":1.5})", std::nullopt, "invalid type: floating point `1.5`, expected u64"},
      {R"({"data_a":"5"})", std::nullopt, "invalid type: string \"5\", expected u64"},
      {R"({"data_a":1,"data_a":2})", std::nullopt, "duplicate field `data_a`"},
      {"[]", std::nullopt, "invalid type: sequence, expected struct FiltriRicerca"},
  };
  for (const auto& c : casi) {
    // The result converts to false on failure and then carries the message in error().
    auto r = json::leggi_testo<FiltriRicerca>(c.testo, leggi_filtri_ricerca);
    if (c.atteso) {
      ASSERT_TRUE(r) << c.testo << ": " << r.error();
      EXPECT_EQ(*r, *c.atteso);
    } else {
      ASSERT_FALSE(r) << c.testo;
      EXPECT_EQ(r.error(), c.errore);
    }
  }
}

TEST(Ricerca, RisultatoInJson) {
  RisultatoRicerca r{"C:\\a\\b.pdf", "b.pdf", "pdf", 3, std::nullopt, Categoria::Documenti};
  // Fields come in a fixed order and backslashes are escaped. A missing time is written as null,
  // and the category as its lower-case name.
  EXPECT_EQ(serializza_risultato_ricerca(r),
            R"({"path":"C:\\a\\b.pdf","name":"b.pdf","extension":"pdf","size":3,)"
            R"("modified":null,"categoria":"documenti"})");
}

// With no stored state the index is dated. From the cases, a stamp 21'600 seconds old is still
// current and one second more makes it dated. A state whose second field is true is dated even at
// age zero. A clock behind the stamp counts as current rather than wrapping around.
TEST(StatoIndiceRicerca, DatatoPerStatoEdEta) {
  const std::uint64_t t = 1'700'000'000;
  struct Caso {
    std::optional<StatoIndiceFile> stato;
    std::uint64_t adesso;
    bool datato;
  };
  const std::vector<Caso> casi = {
      {std::nullopt, t, true},
      {StatoIndiceFile{t, false}, t + 21'600, false},
      {StatoIndiceFile{t, false}, t + 21'601, true},
      {StatoIndiceFile{t, true}, t, true},
      {StatoIndiceFile{t, false}, t - 50'000, false},  // a time stamp in the future
      {StatoIndiceFile{t, false}, 0, false},           // a clock before 1970
      {StatoIndiceFile{0, true}, t, true},
  };
  for (const auto& c : casi) {
    // The third argument comes out as in_aggiornamento in the JSON below. aggiornato_il only
    // echoes the stored stamp, or null without one.
    auto s = calcola_stato_indice_ricerca(3, c.stato, false, c.adesso);
    EXPECT_EQ(s.datato, c.datato) << c.adesso;
    EXPECT_EQ(s.aggiornato_il, c.stato ? std::optional(c.stato->aggiornato_il) : std::nullopt);
  }
  EXPECT_EQ(serializza_stato_indice_ricerca(calcola_stato_indice_ricerca(5, {}, true, t)),
            R"({"conteggio":5,"aggiornato_il":null,"in_aggiornamento":true,"datato":true})");
  // A count of 2^40 saturates at 0xFFFFFFFF; wrapping would have given 0.
  EXPECT_EQ(calcola_stato_indice_ricerca(std::size_t{1} << 40, {}, false, t).conteggio,
            0xFFFFFFFFu);
}

}  // namespace
}  // namespace velmasta::search
