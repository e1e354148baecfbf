/*
 * Checks how file extensions are classified and extracted, how paths are split into lowercase
 * pieces, and how those pieces decide exclusion. Pieces come from the fixed excluded names or from
 * a profile's texts. Text rules split a path at both separators. Paths on disk split at "/" only.
 */
#include <gtest/gtest.h>

#include "search/esclusione.hpp"
#include "search/estensioni.hpp"

namespace velmasta::search {
namespace {

// Classification ignores case, surrounding blanks (including the no-break space in the "md" case)
// and any leading dots. "EXE" and "opdownload" are neither known nor unhandled, so an extension
// that is not known is not always unhandled.
TEST(Estensioni, TestNormalizzati) {
  struct Caso {
    const char* estensione;
    bool nota;
    bool non_gestita;
  };
  const std::vector<Caso> casi = {
      {"pdf", true, false},   {"PDF", true, false},         {" .Pdf ", true, false},
      {"..jpg", true, false}, {"tiff", true, false},        {"tif", false, true},
      {"EXE", false, false},  {"py", false, true},          {"", false, false},
      {" \t", false, false},  {"tar.gz", false, true},      {"\u00A0md", true, false},
      {"ÀBC", false, true},   {"opdownload", false, false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(is_known_extension(c.estensione), c.nota) << c.estensione;
    EXPECT_EQ(is_unhandled_extension(c.estensione), c.non_gestita) << c.estensione;
  }
}

// The extension is what follows the last dot. A name whose only dot leads it has none, and so has
// "..". A trailing dot gives an empty extension, not a missing one, as "notes." and "..." show.
TEST(Estensioni, EstensioneDelNome) {
  struct Caso {
    const char* nome;
    std::optional<std::string_view> estensione;
  };
  const std::vector<Caso> casi = {
      {"Report.PDF", "PDF"},
      {"archive.tar.gz", "gz"},
      {".gitignore", std::nullopt},
      {"Makefile", std::nullopt},
      {"notes.", ""},
      {"..", std::nullopt},
      {"...", ""},
      {".a.b", "b"},
      {"", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(estensione_del_nome(c.nome), c.estensione) << c.nome;
}

TEST(Esclusione, PezziDelPercorso) {
  // Text rules split at "\\" and "/" alike. They keep the empty piece between two slashes and the
  // spaces around " a ", and they lowercase non-ASCII letters too.
  EXPECT_EQ(collect_lowercase_path_pieces("C:\\Users//Ève\\ a ", percorsi::Regole::Testo),
            (std::vector<std::string>{"c:", "users", "", "ève", " a "}));
  // A scanned path is a name on disk: on Linux its backslashes belong to the names.
  EXPECT_EQ(collect_lowercase_path_pieces("/home/Ève/x\\Temp\\a.pdf"),
            (std::vector<std::string>{"", "home", "ève", "x\\temp\\a.pdf"}));
}

// Fixed names such as Temp, node_modules and .git match whole pieces in any case, so "temporanei"
// stays. A profile text is trimmed and split into pieces that each exclude alone, so "Progetti /
// BrandX" excludes both "progetti" and "brandx" but not the piece "Progetti BrandX". Texts of
// blanks or a lone "/" exclude nothing.
TEST(Esclusione, NomiFissiEProfilo) {
  const std::vector<std::string> nessuna;
  const std::vector<std::string> profilo = {"  Progetti / BrandX ", "   ", "/"};
  struct Caso {
    const char* percorso;
    const std::vector<std::string>& escludi;
    bool escluso;
  };
  const std::vector<Caso> casi = {
      {"C:\\Users\\utente\\Temp\\a.pdf", nessuna, true},
      {"C:\\Users\\utente\\Documenti\\a.pdf", nessuna, false},
      {"/home/u/NODE_MODULES/x.js", nessuna, true},
      {"/home/u/.Git/x", nessuna, true},
      {"/home/u/temporanei/x", nessuna, false},
      {"C:\\Users\\utente\\Documenti\\a.pdf", profilo, false},
      {"D:\\progetti\\x.pdf", profilo, true},
      {"D:\\Lavoro\\BRANDX\\y.pdf", profilo, true},
      {"D:\\Lavoro\\Progetti BrandX\\y.pdf", profilo, false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(is_excluded_path(c.percorso, c.escludi, percorsi::Regole::Testo), c.escluso)
        << c.percorso;
  }
  // On disk the path splits at "/" only; the profile's own texts still split at both.
  const std::vector<std::string> rovescia = {"Lavoro\\BrandX"};
  const std::vector<Caso> su_disco = {
      {"/home/u/x\\Temp\\a.pdf", nessuna, false},
      {"/home/u/Temp/a\\b.pdf", nessuna, true},
      {"/home/u/brandx/a.pdf", rovescia, true},
      {"/home/u/Lavoro\\BrandX/a.pdf", rovescia, false},
  };
  for (const auto& c : su_disco) {
    EXPECT_EQ(is_excluded_path(c.percorso, c.escludi), c.escluso) << c.percorso;
  }
}

// Cache goes by the fixed names and Clienti by the profile, matched regardless of case, and the
// two survivors keep their input order.
TEST(Esclusione, FiltroDeiRecordMantieneLOrdine) {
  std::vector<FileRecord> r = {{"/a/Cache/1.pdf", "1.pdf", "pdf", 1, {}},
                               {"/a/b/2.pdf", "2.pdf", "pdf", 1, {}},
                               {"/a/Clienti/3.pdf", "3.pdf", "pdf", 1, {}},
                               {"/a/c/4.pdf", "4.pdf", "pdf", 1, {}}};
  auto tenuti = escludi_file_profilo(r, {"clienti"});
  ASSERT_EQ(tenuti.size(), 2u);
  EXPECT_EQ(tenuti[0].name, "2.pdf");
  EXPECT_EQ(tenuti[1].name, "4.pdf");
}

}  // namespace
}  // namespace velmasta::search
