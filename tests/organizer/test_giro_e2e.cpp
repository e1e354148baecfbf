// One incremental pass end to end: real folders, the real model client against a stub model
// server on 127.0.0.1, then an undo and two more passes.

#include <gtest/gtest.h>

#include "claude/servizi.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/giro_incrementale.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "search/indice.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"
#include "support/server_stub.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;

std::string assegna(const std::string& path, const std::string& destinazione) {
  return R"({"path":")" + path + R"(","destinazione":")" + destinazione + R"("})";
}

TEST(GiroEndToEnd, PassoAnnullamentoEFileToccato) {
  prova::CartellaProva t;
  prova::AppProva p(t / "dati");
  claude::collega_servizi_modello(p.app);
  const stdfs::path sorgente = t / "Scaricati";
  const stdfs::path destinazione = t / "Ordinati";
  const std::string fattura = t.scrivi("Scaricati/fattura.pdf", "%PDF-1.4 finta").string();
  const std::string foto = t.scrivi("Scaricati/mare.jpg", "jpeg finto").string();
  const std::string appunti = t.scrivi("Scaricati/appunti.txt", "riunione di martedì").string();
  t.scrivi("Scaricati/modello.xyz", "?");
  stdfs::create_directories(destinazione);

  records::ProfiloUtente profilo;
  profilo.occupazione = "Grafica";
  ASSERT_TRUE(records::salva_profilo(p.app, profilo));
  ASSERT_TRUE(salva_struttura(p.dati, {{"Documenti", "Foto"}, destinazione.string(), 7}));
  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{sorgente.string()}, false, destinazione.string(), true, true}));

  prova::ServerStub server({
      // First pass, by name: the text file needs reading.
      prova::risposta_strumento("assegna_file", R"({"assegnazioni":[)" +
                                                    assegna(fattura, "Documenti") + "," +
                                                    assegna(foto, "Foto") + R"(,{"path":")" +
                                                    appunti + R"(","serve_contenuto":true}]})"),
      // First pass, by content: a new folder.
      prova::risposta_strumento(
          "assegna_contenuto", R"({"assegnazioni":[)" + assegna(appunti, "Lavoro/Riunioni") + "]}"),
      // Third pass: the touched file, by name.
      prova::risposta_strumento("assegna_file",
                                R"({"assegnazioni":[)" + assegna(appunti, "Documenti") + "]}"),
  });
  prova::VariabileAmbiente url("VELMASTA_API_URL", server.url());
  prova::VariabileAmbiente token("VELMASTA_API_TOKEN", std::string("segreto-di-prova"));

  auto primo = giro_incrementale(p.app);
  ASSERT_TRUE(primo) << primo.error();
  EXPECT_EQ(primo->spostati, 3u);
  EXPECT_TRUE(primo->falliti.empty());
  EXPECT_EQ(prova::leggi(destinazione / "Documenti" / "fattura.pdf"), "%PDF-1.4 finta");
  EXPECT_TRUE(stdfs::exists(destinazione / "Foto" / "mare.jpg"));
  EXPECT_TRUE(stdfs::exists(destinazione / "Lavoro" / "Riunioni" / "appunti.txt"));
  EXPECT_TRUE(stdfs::exists(sorgente / "modello.xyz"));
  ASSERT_EQ(server.ricevute().size(), 2u);

  auto diario = records::leggi_diario(p.dati);
  ASSERT_TRUE(diario);
  ASSERT_EQ(diario->size(), 1u);
  EXPECT_EQ(diario->back().id_run, primo->id_run);
  EXPECT_EQ(diario->back().spostamenti.size(), 3u);
  EXPECT_EQ(carica_struttura(p.dati)->cartelle,
            (std::vector<std::string>{"Documenti", "Foto", "Lavoro/Riunioni"}));
  EXPECT_TRUE(search::carica_stato_indice(p.dati)->datato);
  ASSERT_EQ(p.notifiche->size(), 1u);
  EXPECT_NE(p.notifiche->front().corpo.find("xyz"), std::string::npos);

  auto annullato = annulla_ultima_esecuzione(p.dati);
  ASSERT_TRUE(annullato) << annullato.error();
  EXPECT_EQ(annullato->ripristinati, 3u);
  ASSERT_TRUE(stdfs::exists(fattura));

  // The files put back stay where the user wanted them: no request at all.
  auto secondo = giro_incrementale(p.app);
  ASSERT_TRUE(secondo) << secondo.error();
  EXPECT_EQ(secondo->spostati, 0u);
  EXPECT_EQ(server.ricevute().size(), 2u);
  EXPECT_TRUE(stdfs::exists(fattura));
  EXPECT_TRUE(stdfs::exists(appunti));

  // Once touched, a restored file is new again.
  t.scrivi("Scaricati/appunti.txt", "riunione di martedì, con il verbale");
  auto terzo = giro_incrementale(p.app);
  ASSERT_TRUE(terzo) << terzo.error();
  EXPECT_EQ(terzo->spostati, 1u);
  EXPECT_EQ(server.ricevute().size(), 3u);
  EXPECT_TRUE(stdfs::exists(destinazione / "Documenti" / "appunti.txt"));
  EXPECT_TRUE(stdfs::exists(fattura));
  EXPECT_TRUE(stdfs::exists(foto));
  EXPECT_EQ(p.notifiche->size(), 1u);  // the unknown extension was announced once

  // The credential went to the stub in its header, and only there.
  auto richiesta = server.ricevute().front();
  bool trovata = false;
  for (const auto& [nome, valore] : richiesta.intestazioni) {
    if (nome == "x-velmasta-token") trovata = valore == "segreto-di-prova";
  }
  EXPECT_TRUE(trovata);
}

}  // namespace
}  // namespace velmasta::organizer
