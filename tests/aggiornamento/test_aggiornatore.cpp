#include <gtest/gtest.h>

#include "aggiornamento/aggiornatore.hpp"
#include "chiavi_prova.hpp"
#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "support/server_stub.hpp"

namespace velmasta::aggiornamento {
namespace {

namespace stdfs = std::filesystem;
using prova::risposta_http;
using prova::ServerStub;
using namespace std::string_literals;

std::string manifesto(std::string_view versione, const std::string& url, const std::string& firma) {
  return R"({"version": ")" + std::string(versione) +
         R"(", "notes": "Novità", "pub_date": "2025-05-01T10:00:00Z", "platforms": {"linux-x86_64": {"url": ")" +
         url + R"(", "signature": ")" + firma + R"("}}})";
}

struct Aggiornamenti : ::testing::Test {
  prova::CartellaProva cartella;
  prova::ChiaviProva chiavi{cartella, "prova"};
  const std::string vecchio = "\177ELF 1.0.6\0"s;
  const std::string nuovo = "\177ELF 1.0.7\0\376"s + std::string(100'000, 'n');
  const stdfs::path programma = cartella.scrivi("bin/velmasta", vecchio);
  const stdfs::path build_nuova = cartella.scrivi("fonte/velmasta", nuovo);
  const stdfs::perms permessi = stdfs::perms::owner_all | stdfs::perms::group_read |
                                stdfs::perms::group_exec | stdfs::perms::others_exec;

  void SetUp() override { stdfs::permissions(programma, permessi); }

  ImpostazioniAggiornatore impostazioni(const std::string& endpoint) const {
    ImpostazioniAggiornatore i;
    i.endpoint = endpoint;
    i.chiave_pubblica = chiavi.pubblica_base64();
    i.versione_attuale = "1.0.6";
    i.programma = programma;
    i.piattaforma = "linux-x86_64";
    i.http_locale = true;
    return i;
  }

  // The program's folder holds the program file alone.
  void programma_intatto() const {
    EXPECT_EQ(prova::leggi(programma), vecchio);
    EXPECT_EQ(stdfs::status(programma).permissions(), permessi);
    EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
  }

  std::vector<std::string> voci_della_cartella() const {
    std::vector<std::string> nomi;
    for (const auto& e : stdfs::directory_iterator(programma.parent_path())) {
      nomi.push_back(e.path().filename());
    }
    return nomi;
  }
};

TEST_F(Aggiornamenti, NoNewerVersionAnswersNull) {
  for (const char* versione : {"1.0.6", "1.0.5"}) {
    ServerStub server({prova::risposta_json(manifesto(versione, "https://h/v", "Zg=="))});
    auto r = Aggiornatore(impostazioni(server.url("/latest.json"))).controlla();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null()) << versione;
  }
}

TEST_F(Aggiornamenti, ANewerVersionIsDescribedWithAHandle) {
  const auto testo = manifesto("1.0.7", "https://h/v", "Zg==");
  ServerStub server({prova::risposta_json(testo)});
  Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
  auto r = aggiornatore.controlla();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(
      json::scrivi_compatto(*r),
      R"({"risorsa":1,"versione_attuale":"1.0.6","version":"1.0.7","data":"2025-05-01T10:00:00Z","note":"Novità","manifesto":)" +
          json::scrivi_compatto(*json::analizza(testo)) + "}");
  // A second check gives a handle of its own.
  auto s = aggiornatore.controlla();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["risorsa"], 2);
}

TEST_F(Aggiornamenti, ADamagedManifestOrAnUnreachableEndpointIsAnError) {
  ServerStub server({prova::risposta_json(R"({"version": "1.0.7")")});
  EXPECT_FALSE(Aggiornatore(impostazioni(server.url("/latest.json"))).controlla());
  EXPECT_FALSE(Aggiornatore(impostazioni("http://127.0.0.1:" +
                                         std::to_string(prova::porta_chiusa()) + "/latest.json"))
                   .controlla());
}

TEST_F(Aggiornamenti, AGoodSignatureInstallsTheUpdateWithTheProgramsPermissions) {
  for (bool legacy : {false, true}) {
    cartella.scrivi("bin/velmasta", vecchio);
    ServerStub file({risposta_http(200, "OK", nuovo)});
    ServerStub server({prova::risposta_json(
        manifesto("1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova, legacy)))});
    Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
    auto descrizione = aggiornatore.controlla();
    ASSERT_TRUE(descrizione && !descrizione->is_null());
    auto r = aggiornatore.scarica_e_installa((*descrizione)["risorsa"].get<std::uint32_t>());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(prova::leggi(programma), nuovo) << "legacy " << legacy;
    EXPECT_EQ(stdfs::status(programma).permissions(), permessi);
    EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
  }
}

TEST_F(Aggiornamenti, EveryFailureLeavesTheProgramFileAsItWas) {
  prova::ChiaviProva altre(cartella, "altra");
  const auto firma = chiavi.firma(build_nuova);
  std::string danneggiato = nuovo;
  danneggiato[5000] ^= 0x20;
  struct Caso {
    const char* nome;
    prova::RispostaStub risposta;
    std::string firma;
  };
  const Caso casi[] = {
      {"firma di un'altra chiave", risposta_http(200, "OK", nuovo), altre.firma(build_nuova)},
      {"file danneggiato", risposta_http(200, "OK", danneggiato), firma},
      {"firma mancante", risposta_http(200, "OK", nuovo), ""},
      {"interrotto a metà",
       {{{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(nuovo.size()) +
          "\r\nConnection: close\r\n\r\n" + nuovo.substr(0, nuovo.size() / 2)}}},
       firma},
      {"risposta 404", risposta_http(404, "Not Found", "no"), firma},
  };
  for (const auto& c : casi) {
    ServerStub file({c.risposta});
    ServerStub server(
        {prova::risposta_json(manifesto("1.0.7", file.url("/velmasta-1.0.7"), c.firma))});
    Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
    auto descrizione = aggiornatore.controlla();
    ASSERT_TRUE(descrizione && !descrizione->is_null()) << c.nome;
    EXPECT_FALSE(aggiornatore.scarica_e_installa(1)) << c.nome;
    SCOPED_TRACE(c.nome);
    programma_intatto();
  }
}

TEST_F(Aggiornamenti, DownloadAndInstallGoByTheHandle) {
  ServerStub file({risposta_http(200, "OK", nuovo)});
  ServerStub server({prova::risposta_json(
      manifesto("1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova)))});
  Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
  ASSERT_TRUE(aggiornatore.controlla());
  ASSERT_TRUE(aggiornatore.controlla());

  auto prima = aggiornatore.installa(1);
  ASSERT_FALSE(prima);
  EXPECT_EQ(prima.error(), "aggiornamento non scaricato");
  EXPECT_EQ(aggiornatore.scarica(3).error(), "aggiornamento sconosciuto: 3");

  // A verified download waits beside the program until it is installed or released.
  ASSERT_TRUE(aggiornatore.scarica(1));
  ASSERT_TRUE(aggiornatore.scarica(2));
  EXPECT_EQ(voci_della_cartella().size(), 3u);
  ASSERT_TRUE(aggiornatore.chiudi(2));
  EXPECT_EQ(voci_della_cartella().size(), 2u);
  EXPECT_EQ(aggiornatore.installa(2).error(), "aggiornamento sconosciuto: 2");
  EXPECT_EQ(prova::leggi(programma), vecchio);

  ASSERT_TRUE(aggiornatore.installa(1));
  EXPECT_EQ(prova::leggi(programma), nuovo);
  EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
}

TEST_F(Aggiornamenti, AFailedRenameRemovesTheDownload) {
  ServerStub file({risposta_http(200, "OK", nuovo)});
  ServerStub server({prova::risposta_json(
      manifesto("1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova)))});
  fs::OperazioniFinte finte;
  finte.fallisci(fs::Chiamata::RinominaSemplice, EXDEV);
  auto i = impostazioni(server.url("/latest.json"));
  i.operazioni = &finte;
  Aggiornatore aggiornatore(i);
  ASSERT_TRUE(aggiornatore.controlla());
  auto r = aggiornatore.scarica_e_installa(1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "impossibile sostituire " + programma.native() + ": " + fs::errore_os(EXDEV));
  programma_intatto();
}

}  // namespace
}  // namespace velmasta::aggiornamento
