// The one gate for every file the program reads or moves, met through the three ways in: a plan
// sent back by the page, plan building on "index.json", and the incremental pass.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "chiamata.hpp"
#include "claude/servizi.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/sistema.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "sorveglianza/attesa.hpp"
#include "sorveglianza/stato.hpp"
#include "support/ambiente.hpp"
#include "support/server_stub.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

constexpr const char* FUORI = "file fuori dalle cartelle da organizzare";
constexpr const char* PROTETTA = "in zona protetta";
constexpr const char* TROPPO_LUNGO = "File name too long (os error 36)";

// A file whose whole path is longer than the system takes at once, made inside a deep folder
// below `sotto` by its name alone.
std::string oltre_il_limite(const stdfs::path& sotto, const std::string& nome,
                            std::string_view byte) {
  const stdfs::path cartella =
      prova::cartella_lunga(sotto, sistema::LUNGHEZZA_MASSIMA_PERCORSO - 8);
  const int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const int file = ::openat(fd, nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  EXPECT_EQ(::write(file, byte.data(), byte.size()), static_cast<ssize_t>(byte.size()));
  ::close(file);
  ::close(fd);
  return (cartella / nome).string();
}

// A file's bytes, its folder opened by path and the file inside it by name, so that a path
// past the system's limit can be read too.
std::string leggi_per_nome(const stdfs::path& file) {
  const int fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  const int f = ::openat(fd, file.filename().c_str(), O_RDONLY | O_CLOEXEC);
  ::close(fd);
  if (f < 0) return {};
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(f, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(f);
  return out;
}

struct Origine {
  const char* tipo;
  std::string path;
  const char* rifiuto;  // nullptr: it passes
};

// A user whose data folder lies inside a source and is also a second source through a link,
// with one file of every kind of origin beside one good file. The refused files' names and
// contents all hold "segreto".
class Vaglio : public ::testing::Test {
 public:
  void SetUp() override {
    auto segreto = [&](const std::string& relativo) {
      return t.scrivi(relativo, "contenuto segreto di " + relativo).string();
    };
    const std::string bersaglio = segreto("altrove/segreto_bersaglio.txt");
    segreto("altrove/cartella/segreto_dietro.txt");
    segreto("casa/Scaricati/dati/segreto_dati.txt");
    stdfs::create_symlink(bersaglio, sorgente / "segreto_link.txt");
    stdfs::create_directory_symlink(t / "altrove/cartella", sorgente / "collegata");
    stdfs::create_directory_symlink(p.dati, archivio);
    origini = {
        {"fuori", segreto("altrove/segreto_fuori.txt"), FUORI},
        {"collegamento", (sorgente / "segreto_link.txt").string(), FUORI},
        {"sotto una cartella collegata", (sorgente / "collegata/segreto_dietro.txt").string(),
         FUORI},
        {"cartella dati per nome", (p.dati / "segreto_dati.txt").string(), FUORI},
        {"cartella dati per collegamento", (archivio / "segreto_dati.txt").string(), FUORI},
        {"protetta", segreto("casa/Scaricati/Windows/segreto_protetto.txt"), PROTETTA},
        {"nascosta", segreto("casa/Scaricati/.nascosta/segreto_nascosto.txt"), PROTETTA},
        {"esclusione fissa", segreto("casa/Scaricati/node_modules/segreto_modulo.txt"), FUORI},
        {"esclusione del profilo", segreto("casa/Scaricati/privato/segreto_privato.txt"), FUORI},
        {"oltre il limite dei percorsi",
         oltre_il_limite(sorgente, "segreto_lontano.txt", "contenuto segreto lontano"),
         TROPPO_LUNGO},
        {"buona", t.scrivi("casa/Scaricati/buono.txt", "contenuto buono").string(), nullptr},
    };
    records::ProfiloUtente profilo;
    profilo.occupazione = "Grafica";
    profilo.escludi = {"privato"};
    ASSERT_TRUE(records::salva_profilo(p.app, profilo));
    ASSERT_TRUE(records::scrivi_impostazioni(
        p.dati,
        {{sorgente.string(), archivio.string()}, false, destinazione.string(), true, true}));
  }

  // A run of a plan restarts the watch; none outlives the test's folders.
  void TearDown() override {
    auto s = sorveglianza::stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    EXPECT_TRUE(prova::termina(s->sorveglianza));
  }

  // The stub model: its answers in order, the last for every further request.
  void modello(std::vector<prova::RispostaStub> risposte) {
    server = std::make_unique<prova::ServerStub>(std::move(risposte));
    url.emplace("VELMASTA_API_URL", server->url());
    token.emplace("VELMASTA_API_TOKEN", std::string("credenziale-di-prova"));
    claude::collega_servizi_modello(p.app);
  }

  const std::string& buona() const { return origini.back().path; }

  // Every refused file where it was, with its bytes, and the program's stores in place.
  void nulla_toccato() const {
    for (const auto& o : origini) {
      if (o.rifiuto) {
        EXPECT_NE(leggi_per_nome(o.path).find("segreto"), std::string::npos) << o.tipo;
      }
    }
    EXPECT_TRUE(stdfs::is_symlink(sorgente / "segreto_link.txt"));
    for (auto* f : {"impostazioni.json", "profile.json"}) {
      EXPECT_TRUE(stdfs::exists(p.dati / f)) << f;
    }
  }

  // No request showed the model a refused file's name or content, or a store of the program.
  void nulla_inviato() const {
    for (const auto& q : server->ricevute()) {
      EXPECT_EQ(q.corpo.find("segreto"), std::string::npos) << q.corpo;
      EXPECT_EQ(q.corpo.find(p.dati.string() + "/"), std::string::npos) << q.corpo;
    }
  }

  prova::RispostaStub solo_la_buona() const {
    return prova::risposta_strumento("assegna_contenuto", R"({"assegnazioni":[{"path":)" +
                                                              prova::testo_json(buona()) +
                                                              R"(,"destinazione":"Documenti"}]})");
  }

  prova::CartellaProva t;
  stdfs::path sorgente = t / "casa/Scaricati";
  stdfs::path archivio = t / "casa/archivio";
  stdfs::path destinazione = t / "casa/Ordinati";
  prova::AppComandi p{sorgente / "dati"};
  std::vector<Origine> origini;
  std::unique_ptr<prova::ServerStub> server;
  std::optional<prova::VariabileAmbiente> url, token;
};

TEST_F(Vaglio, EseguiPianoRifiutaOgniOrigineFuoriDalloScan) {
  json::Valore spostamenti = json::Valore::array();
  for (const auto& o : origini) {
    spostamenti.push_back({{"origine", o.path}, {"destinazione", "Documenti"}, {"motivo", "m"}});
  }
  json::Valore piano = {{"creato", 1},
                        {"modello", {{"struttura", "s"}, {"assegnazione", "a"}}},
                        {"cartelle", {"Documenti"}},
                        {"spostamenti", spostamenti},
                        {"da_rivedere", 0}};
  auto r = chiama(p.app, "esegui_piano", json::scrivi_compatto(json::Valore{{"plan", piano}}));
  ASSERT_TRUE(r) << r.error();
  auto esito = *json::analizza(*r);
  EXPECT_EQ(esito.at("spostati"), 1);
  ASSERT_EQ(esito.at("falliti").size(), origini.size() - 1);
  for (std::size_t i = 0; i + 1 < origini.size(); ++i) {
    SCOPED_TRACE(origini[i].tipo);
    EXPECT_EQ(esito.at("falliti")[i].at("path"), origini[i].path);
    EXPECT_EQ(esito.at("falliti")[i].at("errore"), origini[i].rifiuto);
  }
  EXPECT_EQ(prova::leggi(destinazione / "Documenti/buono.txt"), "contenuto buono");
  nulla_toccato();
}

TEST_F(Vaglio, BuildPlanNonMostraAlModelloIFileRifiutati) {
  // Every file goes to the content phase; only the good one is placed.
  modello(
      {prova::risposta_strumento("progetta_struttura",
                                 R"({"cartelle":[{"percorso":"Documenti","descrizione":"d"}]})"),
       prova::risposta_strumento("assegna_file", R"({"assegnazioni":[]})"), solo_la_buona()});
  json::Valore file = json::Valore::array();
  for (const auto& o : origini) {
    const std::string nome = stdfs::path(o.path).filename().string();
    file.push_back(
        {{"path", o.path}, {"name", nome}, {"extension", "txt"}, {"size", 30}, {"modified", 1}});
  }
  ASSERT_TRUE(chiama(p.app, "save_index", json::scrivi_compatto(json::Valore{{"files", file}})));
  auto r = chiama(p.app, "build_plan",
                  R"({"profile":{"occupazione":"Grafica","uso_pc":"lavoro","ha_clienti":false,)"
                  R"("raggruppa_per":[],"tipi_file":[],"cartelle_pilastro":[],)"
                  R"("separa_per_data":"no","dettaglio_cartelle":"medio","lingua_nomi":"it",)"
                  R"("escludi":["privato"]}})");
  ASSERT_TRUE(r) << r.error();
  auto piano = *json::analizza(*r);
  ASSERT_EQ(piano.at("spostamenti").size(), 1u);
  EXPECT_EQ(piano.at("spostamenti")[0].at("origine"), buona());
  // The good file went to the model by name and with its content.
  const auto ricevute = server->ricevute();
  ASSERT_EQ(ricevute.size(), 3u);
  EXPECT_NE(ricevute.back().corpo.find("contenuto buono"), std::string::npos);
  nulla_inviato();
  nulla_toccato();
}

TEST_F(Vaglio, IlGiroSpostaSoloIFileCheLoScanPuoElencare) {
  modello({prova::risposta_strumento("assegna_file", R"({"assegnazioni":[]})"), solo_la_buona()});
  ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Documenti"}, destinazione.string(), 1}));
  auto r = chiama(p.app, "esegui_incrementale");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with(R"({"spostati":1,"falliti":[],"id_run":"run-)")) << *r;
  EXPECT_EQ(prova::leggi(destinazione / "Documenti/buono.txt"), "contenuto buono");
  // One request by name and one by content, both of the one good file.
  EXPECT_EQ(server->ricevute().size(), 2u);
  nulla_inviato();
  nulla_toccato();
  for (auto* f : {"struttura.json", "diario.json"}) EXPECT_TRUE(stdfs::exists(p.dati / f)) << f;
}

// The system's limits at their edges: a name of 255 bytes and a whole path of 4,095 pass, one
// byte more is refused with the file system's own text.
TEST(VaglioFile, ILimitiDelSistemaAlBordo) {
  prova::CartellaProva t;
  const std::string sorgente = (t / "sorgente").string();
  organizer::VaglioFile vaglio({{sorgente}, (t / "Ordinati").string(), t / "dati", {}});
  const std::string profonda =
      prova::cartella_lunga(sorgente, sistema::LUNGHEZZA_MASSIMA_PERCORSO - 2).string();
  struct Caso {
    std::string origine;
    std::string_view rifiuto;
  };
  for (const Caso& c :
       {Caso{sorgente + "/" + std::string(sistema::LUNGHEZZA_MASSIMA_NOME, 'n'), ""},
        Caso{sorgente + "/" + std::string(sistema::LUNGHEZZA_MASSIMA_NOME + 1, 'n'), TROPPO_LUNGO},
        Caso{profonda + "/x", ""}, Caso{profonda + "/xx", TROPPO_LUNGO}}) {
    EXPECT_EQ(vaglio.rifiuto(c.origine), c.rifiuto) << c.origine.size();
  }
}

// The files under a folder, relative to it, each once.
std::vector<std::string> file_sotto(const stdfs::path& cartella) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(cartella)) {
    if (e.is_regular_file()) out.push_back(stdfs::relative(e.path(), cartella).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A destination that is a link into the source: refused when saved, and when it is stored all
// the same (the link made later), the first run and three passes move each file once.
TEST(DestinazioneCollegata, UnPrimoVelmastoETreGiriNonSpostanoNullaDueVolte) {
  prova::CartellaProva t;
  const stdfs::path sorgente = t / "casa/Scaricati";
  const stdfs::path sistemati = sorgente / "Sistemati";
  const stdfs::path dest = t / "casa/Ordinati";
  const std::string fattura = t.scrivi("casa/Scaricati/fattura.pdf", "%PDF").string();
  const std::string foto = t.scrivi("casa/Scaricati/mare.jpg", "jpeg").string();
  t.scrivi("casa/Scaricati/Sistemati/Foto/vecchia.jpg", "vecchia");
  stdfs::create_directory_symlink(sistemati, dest);
  prova::AppComandi p(t / "dati");
  auto assegna = [](const std::vector<std::pair<std::string, std::string>>& voci) {
    json::Valore a = json::Valore::array();
    for (const auto& [path, d] : voci) a.push_back({{"path", path}, {"destinazione", d}});
    return json::scrivi_compatto(json::Valore{{"assegnazioni", a}});
  };
  // The last answer, for every later request, would place the organised files once more.
  prova::ServerStub server({
      prova::risposta_strumento("progetta_struttura",
                                R"({"cartelle":[{"percorso":"Documenti","descrizione":"d"},)"
                                R"({"percorso":"Foto","descrizione":"f"}]})"),
      prova::risposta_strumento("assegna_file", assegna({{fattura, "Documenti"}, {foto, "Foto"}})),
      prova::risposta_strumento(
          "assegna_file", assegna({{(dest / "Documenti/fattura.pdf").string(), "Documenti"},
                                   {(sistemati / "Documenti/fattura.pdf").string(), "Documenti"},
                                   {(sistemati / "Foto/mare.jpg").string(), "Foto"},
                                   {(sistemati / "Foto/vecchia.jpg").string(), "Foto"}})),
  });
  prova::VariabileAmbiente url("VELMASTA_API_URL", server.url());
  prova::VariabileAmbiente token("VELMASTA_API_TOKEN", std::string("credenziale-di-prova"));
  claude::collega_servizi_modello(p.app);
  ASSERT_TRUE(records::salva_profilo(p.app, {}));

  const json::Valore cartelle = {
      {"sorgenti", {sorgente.string()}}, {"tutto_il_pc", false}, {"destinazione", dest.string()}};
  EXPECT_EQ(chiama(p.app, "salva_cartelle",
                   json::scrivi_compatto(json::Valore{{"impostazioni", cartelle}})),
            errore("La cartella di destinazione non può stare dentro «" + sorgente.string() +
                   "», che è una cartella sorgente: Velmasta continuerebbe a ritrovare i file che "
                   "ha appena sistemato. Scegline una fuori da lì."));
  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{sorgente.string()}, false, dest.string(), true, true}));

  auto scansione = chiama(p.app, "scan_ambito");
  ASSERT_TRUE(scansione) << scansione.error();
  ASSERT_EQ(json::analizza(*scansione)->size(), 2u) << *scansione;
  ASSERT_TRUE(chiama(p.app, "save_index", R"({"files":)" + *scansione + "}"));
  auto piano = chiama(p.app, "build_plan",
                      R"({"profile":)" + json::scrivi_compatto(records::profilo_in_json({})) + "}");
  ASSERT_TRUE(piano) << piano.error();
  auto run = chiama(p.app, "esegui_piano", R"({"plan":)" + *piano + "}");
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(json::analizza(*run)->at("spostati"), 2);
  const std::vector<std::string> sistemato = {"Documenti/fattura.pdf", "Foto/mare.jpg",
                                              "Foto/vecchia.jpg"};
  EXPECT_EQ(file_sotto(sistemati), sistemato);

  for (int giro = 0; giro < 3; ++giro) {
    EXPECT_EQ(chiama(p.app, "esegui_incrementale"), R"({"spostati":0,"falliti":[],"id_run":""})")
        << giro;
  }
  EXPECT_EQ(file_sotto(sistemati), sistemato);
  EXPECT_EQ(server.ricevute().size(), 2u);
  EXPECT_EQ(records::leggi_diario(p.dati)->size(), 1u);
  // No watch started on these folders.
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"),
            R"({"attiva":false,"motivo":"Le cartelle scelte si sovrappongono alla cartella di )"
            R"(destinazione: apri «Cartelle» e salva di nuovo, ti dirà quale correggere."})");
}

}  // namespace
}  // namespace velmasta::lib
