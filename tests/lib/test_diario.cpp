// The journal, file and web-site commands.

#include <gtest/gtest.h>

#include "chiamata.hpp"
#include "records/diario.hpp"
#include "records/ricordo.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

// The one error text given for every path the open and reveal commands refuse, whatever the
// reason.
constexpr const char* ASSENTE =
    "File non più presente in questa posizione (indice datato — prova ad Aggiornare).";

// The journal written holds two runs. The history lists the newest first, and totale_spostati adds
// their moves: one plus one gives 2.
TEST(Diario, VuotoEPoiDueEsecuzioni) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  EXPECT_EQ(chiama(p.app, "stato_diario"),
            R"({"annullabile":false,"ultimo":null,"totale_spostati":0,"ultimi_spostamenti":[],)"
            R"("ultime_cartelle_create":[]})");
  EXPECT_EQ(chiama(p.app, "storico_movimenti"), "[]");
  ASSERT_TRUE(records::scrivi_diario(
      p.dati, {{"run-1-0", 1, "/d", {{"/s/a.pdf", "/d/a.pdf", false}}, {}},
               {"run-2-1", 2, "/d", {{"/s/b.pdf", "/d/X/b.pdf", true}}, {"/d/X"}}}));
  auto stato = *json::analizza(*chiama(p.app, "stato_diario"));
  EXPECT_EQ(stato.at("ultimo").at("id_run"), "run-2-1");
  EXPECT_EQ(stato.at("totale_spostati"), 2);
  auto storico = *json::analizza(*chiama(p.app, "storico_movimenti"));
  ASSERT_EQ(storico.size(), 2u);
  EXPECT_EQ(storico[0].at("id_run"), "run-2-1");

  // An unreadable journal counts as empty.
  t.scrivi("dati/diario.json", "{rotto");
  EXPECT_EQ(chiama(p.app, "storico_movimenti"), "[]");
  EXPECT_TRUE(chiama(p.app, "stato_diario")->starts_with(R"({"annullabile":false,)"));
}

// The answer is ["log"], the one extension in ultime_viste. "exe", listed only in gia_dette, is
// left out.
TEST(Diario, EstensioniNonSistemate) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  EXPECT_EQ(chiama(p.app, "estensioni_non_sistemate"), "[]");
  t.scrivi("dati/estensioni_sconosciute.json",
           R"({"gia_dette":["exe","log"],"ultime_viste":["log"]})");
  EXPECT_EQ(chiama(p.app, "estensioni_non_sistemate"), R"(["log"])");
}

TEST(ApriERivela, SoloPercorsiAssolutiPresenti) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  const std::string con_spazi = t.scrivi("Le mie foto/mare d'estate.jpg", "j").string();
  const std::string cancellato = (t / "sparito.pdf").string();
  const std::string cartella = t.radice().string();
  for (std::string comando : {"apri_file", "rivela_in_cartella"}) {
    for (std::string path :
         {cancellato, std::string("relativo.pdf"), std::string("-h"), std::string("--help"),
          std::string(""), cartella + std::string("/\0x", 3)}) {
      json::Valore args = {{"path", path}};
      EXPECT_EQ(chiama(p.app, comando, json::scrivi_compatto(args)), errore(ASSENTE))
          << comando << " " << path;
    }
  }
  // The refused paths never reach the opener, so no requests were recorded.
  EXPECT_TRUE(p.aperture().empty());
  json::Valore args = {{"path", con_spazi}};
  EXPECT_EQ(chiama(p.app, "apri_file", json::scrivi_compatto(args)), "null");
  EXPECT_EQ(chiama(p.app, "rivela_in_cartella", json::scrivi_compatto(args)), "null");
  args["path"] = cartella;
  EXPECT_EQ(chiama(p.app, "rivela_in_cartella", json::scrivi_compatto(args)), "null");
  EXPECT_EQ(chiama(p.app, "apri_sito_quorlex"), "null");
  EXPECT_EQ(p.aperture(),
            (std::vector<std::string>{
                "apri: file://" + cartella + "/Le%20mie%20foto/mare%20d%27estate.jpg",
                "rivela: " + con_spazi, "rivela: " + cartella, "apri: https://velmasta.app"}));
}

// Errors from the app's opener functions are passed back to the caller unchanged.
TEST(ApriERivela, ErroreDellaFacolta) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  p.app.apri_percorso = [](const stdfs::path&) -> Esito<void> {
    return errore("nessun programma");
  };
  p.app.apri_indirizzo = [](const std::string&) -> Esito<void> { return errore("nessun browser"); };
  json::Valore args = {{"path", t.radice().string()}};
  EXPECT_EQ(chiama(p.app, "apri_file", json::scrivi_compatto(args)), errore("nessun programma"));
  EXPECT_EQ(chiama(p.app, "apri_sito_quorlex"), errore("nessun browser"));
}

}  // namespace
}  // namespace velmasta::lib
