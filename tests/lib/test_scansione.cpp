// The scan commands and the saved scan result "index.json".

#include <gtest/gtest.h>

#include "chiamata.hpp"
#include "records/impostazioni.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;
using prova::testo_json;

// Parses the reply as a JSON array and collects each element's "path" field, sorted so that the
// order of the scan does not matter; repeated entries are kept, so two hits on the same file stay
// two.
std::vector<std::string> percorsi(const Risposta& r) {
  std::vector<std::string> out;
  json::Valore lista = *json::analizza(*r);
  for (const auto& v : lista) out.push_back(v.at("path").get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

// An empty root list gives "[]", and the same root given twice is walked twice, so its one file
// comes back twice: the roots are not merged.
TEST(ScanPaths, RadiciInOrdineAncheRipetute) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("a/uno.pdf", "1");
  const std::string a = (t / "a").string();
  EXPECT_EQ(chiama(p.app, "scan_paths", R"({"roots":[]})"), "[]");
  auto due = chiama(p.app, "scan_paths", R"({"roots":[")" + a + R"(",")" + a + R"("]})");
  EXPECT_EQ(percorsi(due), (std::vector<std::string>{a + "/uno.pdf", a + "/uno.pdf"}));
}

TEST(ScanAmbito, SorgentiOTuttoIlPcSenzaDestinazione) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("casa/Scaricati/fattura.pdf", "f");
  t.scrivi("casa/Ordinati/gia.pdf", "g");
  t.scrivi("casa/foto.jpg", "j");
  const std::string casa = (t / "casa").string();
  const std::string dest = casa + "/Ordinati";

  // A destination of only spaces counts as missing, so the scan is refused before any folder is
  // read.
  ASSERT_TRUE(
      records::scrivi_impostazioni(p.dati, {{casa + "/Scaricati"}, false, "   ", true, true}));
  EXPECT_EQ(chiama(p.app, "scan_ambito"),
            errore("Impostazioni non configurate: manca la cartella di destinazione."));

  // A trailing space on the destination is accepted here; only the listed source is walked, so
  // casa/foto.jpg and Ordinati/gia.pdf are left out.
  ASSERT_TRUE(
      records::scrivi_impostazioni(p.dati, {{casa + "/Scaricati"}, false, dest + " ", true, true}));
  EXPECT_EQ(percorsi(chiama(p.app, "scan_ambito")),
            (std::vector<std::string>{casa + "/Scaricati/fattura.pdf"}));

  // The whole computer: the drive roots of the handle, the destination left out.
  p.app.radici_unita = [casa] { return std::vector<std::string>{casa}; };
  // With the whole-computer flag on and no sources, the walk starts from the hook's single root
  // casa; the destination below it is skipped, so gia.pdf is missing while foto.jpg is found.
  ASSERT_TRUE(records::scrivi_impostazioni(p.dati, {{}, true, dest, true, true}));
  EXPECT_EQ(percorsi(chiama(p.app, "scan_ambito")),
            (std::vector<std::string>{casa + "/Scaricati/fattura.pdf", casa + "/foto.jpg"}));
  // list_drives answers with the roots from the same hook.
  EXPECT_EQ(chiama(p.app, "list_drives"), R"([")" + casa + R"("])");
}

TEST(SaveIndex, FormatoEsattoESovrascrittura) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  const auto file = p.dati / "index.json";
  // The reply is the written file's path as a JSON string, and an empty list is written as exactly
  // "[]".
  EXPECT_EQ(chiama(p.app, "save_index", R"({"files":[]})"), testo_json(file.string()));
  EXPECT_EQ(prova::leggi(file), "[]");

  EXPECT_EQ(chiama(p.app, "save_index",
                   R"({"files":[{"path":"C:\\a\\b.pdf","name":"b.pdf","extension":"pdf",)"
                   R"("size":12,"modified":1700000000},{"path":"/x/è.jpg","name":"è.jpg",)"
                   R"("extension":"jpg","size":0,"altro":true}]})"),
            testo_json(file.string()));
  // The second save replaces the first: two-space indentation, keys in the fixed order path, name,
  // extension, size, modified; the unknown "altro" is dropped, a missing "modified" becomes null,
  // "è" stays as it is and each backslash is escaped.
  EXPECT_EQ(prova::leggi(file),
            "[\n  {\n    \"path\": \"C:\\\\a\\\\b.pdf\",\n    \"name\": \"b.pdf\",\n"
            "    \"extension\": \"pdf\",\n    \"size\": 12,\n    \"modified\": 1700000000\n"
            "  },\n  {\n    \"path\": \"/x/è.jpg\",\n    \"name\": \"è.jpg\",\n"
            "    \"extension\": \"jpg\",\n    \"size\": 0,\n    \"modified\": null\n  }\n]");
  // No index.json.tmp is left behind after the save.
  EXPECT_FALSE(stdfs::exists(p.dati / "index.json.tmp"));
}

TEST(SaveIndex, NuovoFileAlPostoDelVecchio) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // A second name for the old file: written in place, it would see the new bytes too.
  t.scrivi("dati/index.json", "[vecchio]");
  // The hard link shares the old file's contents, so it only keeps "[vecchio]" if the save puts a
  // new file under the name instead of rewriting the old one.
  stdfs::create_hard_link(p.dati / "index.json", t / "vecchio");
  ASSERT_TRUE(chiama(p.app, "save_index", R"({"files":[]})"));
  EXPECT_EQ(prova::leggi(p.dati / "index.json"), "[]");
  EXPECT_EQ(prova::leggi(t / "vecchio"), "[vecchio]");
}

TEST(SaveIndex, CartellaDatiNonCreabile) {
  prova::CartellaProva t;
  t.scrivi("file", "x");
  // The data folder lies below a regular file, so it cannot be created and the save fails with the
  // system's ENOTDIR message.
  prova::AppComandi p(t / "file" / "dati");
  auto r = chiama(p.app, "save_index", R"({"files":[]})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST(SavePlan, ScrivePlanJson) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  auto r = chiama(p.app, "save_plan",
                  R"({"plan":{"creato":5,"modello":{"struttura":"s","assegnazione":"a"},)"
                  R"("cartelle":["Foto"],"spostamenti":[],"da_rivedere":0}})");
  EXPECT_EQ(r, testo_json((p.dati / "plan.json").string()));
  // The plan is written to plan.json in the data folder with two-space indentation, and "creato"
  // comes first.
  EXPECT_TRUE(prova::leggi(p.dati / "plan.json").starts_with("{\n  \"creato\": 5,"));
}

}  // namespace
}  // namespace velmasta::lib
