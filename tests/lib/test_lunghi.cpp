// The long commands: plan building against the stub model server, and failures of a worker.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "chiamata.hpp"
#include "claude/assistente.hpp"
#include "claude/servizi.hpp"
#include "organizer/file_piano.hpp"
#include "platform/flag.hpp"
#include "records/impostazioni.hpp"
#include "support/ambiente.hpp"
#include "support/server_stub.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

// Builds the argument of build_plan: a profile with fixed answers into which escludi is pasted as
// raw JSON text, so callers pass an array such as "[]" or R"(["privato"])".
std::string profilo(const std::string& escludi) {
  return R"({"profile":{"occupazione":"Grafica","uso_pc":"lavoro","ha_clienti":false,)"
         R"("raggruppa_per":[],"tipi_file":[],"cartelle_pilastro":[],"separa_per_data":"no",)"
         R"("dettaglio_cartelle":"medio","lingua_nomi":"it","escludi":)" +
         escludi + "}}";
}

// Fixture for commands that call the model: a scratch folder, an app whose data folder is
// t/"dati", a stub server that answers with the given responses in turn, and the two environment
// variables aimed at that stub with a token set.
struct ConModello {
  explicit ConModello(std::vector<prova::RispostaStub> risposte)
      : p(t / "dati"),
        server(std::move(risposte)),
        url("VELMASTA_API_URL", server.url()),
        token("VELMASTA_API_TOKEN", std::string("segreto")) {
    // Done in the body, after every member is built, so the stub and both variables already exist
    // when the services are wired into the app.
    claude::collega_servizi_modello(p.app);
  }
  // Declared first because members are built in declaration order and p's data folder is made from
  // it.
  prova::CartellaProva t;
  prova::AppComandi p;
  // Must stay declared before url, which is initialised from server.url().
  prova::ServerStub server;
  prova::VariabileAmbiente url, token;
};

// Three ways the index can be unusable; each fails before any request, which the last check
// confirms, so the one scripted response is never consumed.
TEST(BuildPlan, SenzaScansioneOIndexRotto) {
  ConModello m({prova::risposta_json("{}")});
  EXPECT_EQ(chiama(m.p.app, "build_plan", profilo("[]")),
            errore("index.json non trovato: esegui prima la scansione"));
  // Content that does not parse as JSON gets the same message as a missing file.
  m.t.scrivi("dati/index.json", "\xFF[]");
  EXPECT_EQ(chiama(m.p.app, "build_plan", profilo("[]")),
            errore("index.json non trovato: esegui prima la scansione"));
  // Valid JSON whose entry lacks name gets a different message that names the field.
  m.t.scrivi("dati/index.json", R"([{"path":"/a"}])");
  auto r = chiama(m.p.app, "build_plan", profilo("[]"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "index.json non valido: missing field `name`");
  EXPECT_TRUE(m.server.ricevute().empty());
}

// With the token variable cleared for the rest of the test, the command stops on the credential;
// only the start of the message is compared.
TEST(BuildPlan, SenzaCredenziale) {
  ConModello m({prova::risposta_json("{}")});
  prova::VariabileAmbiente senza("VELMASTA_API_TOKEN", std::nullopt);
  auto r = chiama(m.p.app, "build_plan", profilo("[]"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Credenziale del servizio mancante")) << r.error();
}

// Two source files are indexed; the stub answers the design with a single folder and assigns only
// fattura.pdf to it, and the profile excludes "privato", so the plan should carry exactly one move
// and nothing of the excluded file.
TEST(BuildPlan, PianoSuiFileNonEsclusi) {
  prova::CartellaProva sorgente;
  const std::string fattura = sorgente.scrivi("fattura.pdf", "pdf").string();
  const std::string privato = sorgente.scrivi("privato/x.pdf", "x").string();
  ConModello m({
      prova::risposta_strumento("progetta_struttura",
                                R"({"cartelle":[{"percorso":"Documenti","descrizione":"d"}]})"),
      prova::risposta_strumento("assegna_file", R"({"assegnazioni":[{"path":)" +
                                                    prova::testo_json(fattura) +
                                                    R"(,"destinazione":"Documenti"}]})"),
  });
  ASSERT_TRUE(records::scrivi_impostazioni(
      m.p.dati, {{sorgente.radice().string()}, false, (m.t / "Ordinati").string(), true, true}));
  // The sizes match the bytes written above (3 for "pdf", 1 for "x"); the second entry's modified
  // is null, and save_index must still accept it.
  ASSERT_TRUE(chiama(m.p.app, "save_index",
                     R"({"files":[{"path":)" + prova::testo_json(fattura) +
                         R"(,"name":"fattura.pdf","extension":"pdf","size":3,"modified":5},)"
                         R"({"path":)" +
                         prova::testo_json(privato) +
                         R"(,"name":"x.pdf","extension":"pdf","size":1,"modified":null}]})"));
  // Snapshot taken after save_index, so the checks below show that build_plan only returns the
  // plan: index.json keeps the same bytes and no plan.json appears.
  const std::string prima = prova::leggi(m.p.dati / "index.json");
  auto r = chiama(m.p.app, "build_plan", profilo(R"(["privato"])"));
  ASSERT_TRUE(r) << r.error();
  auto piano = *json::analizza(*r);
  EXPECT_EQ(piano.at("creato"), 1'700'000'000u);
  EXPECT_EQ(piano.at("cartelle"), json::Valore({"Documenti"}));
  // One move only: privato/x.pdf falls under the "privato" exclusion, and the move's origin is the
  // indexed path of fattura.pdf.
  ASSERT_EQ(piano.at("spostamenti").size(), 1u);
  EXPECT_EQ(piano.at("spostamenti")[0].at("origine"), fattura);
  EXPECT_EQ(prova::leggi(m.p.dati / "index.json"), prima);
  EXPECT_FALSE(stdfs::exists(m.p.dati / "plan.json"));
  // The excluded file never reached the model.
  for (const auto& q : m.server.ricevute()) EXPECT_EQ(q.corpo.find("privato"), std::string::npos);
}

// Every file of the data folder with its bytes.
std::map<std::string, std::string> contenuto_dati(const stdfs::path& dati) {
  std::map<std::string, std::string> out;
  // Not recursive: only entries directly in the data folder are compared, keyed by file name.
  for (const auto& e : stdfs::directory_iterator(dati)) {
    out[e.path().filename().string()] = prova::leggi(e.path());
  }
  return out;
}

// A user who has done everything before the plan: profile, folders, and a scan that found one
// file of the source; gives that file's path.
std::string pronto_per_il_piano(ConModello& m, const prova::CartellaProva& sorgente) {
  // The file really exists with 3 bytes, the size the index entry below declares.
  const std::string fattura = sorgente.scrivi("fattura.pdf", "pdf").string();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void and
  // this one returns the path.
  EXPECT_TRUE(records::salva_profilo(m.p.app, {}));
  EXPECT_TRUE(records::scrivi_impostazioni(
      m.p.dati, {{sorgente.radice().string()}, false, (m.t / "Ordinati").string(), true, true}));
  EXPECT_TRUE(chiama(m.p.app, "save_index",
                     R"({"files":[{"path":)" + prova::testo_json(fattura) +
                         R"(,"name":"fattura.pdf","extension":"pdf","size":3,"modified":5}]})"));
  return fattura;
}

// The model answers none of the plan's requests (the design, by name, by content): the command
// fails with the last one's text, and the first configuration stays where it was.
TEST(BuildPlan, NessunaRispostaENonSalvaNulla) {
  prova::CartellaProva sorgente;
  ConModello m({prova::risposta_http(401, "Unauthorized", "uno"),
                prova::risposta_http(401, "Unauthorized", "due"),
                prova::risposta_http(401, "Unauthorized", "tre")});
  pronto_per_il_piano(m, sorgente);
  // Snapshot after setup, so the comparison covers only what build_plan might write.
  const auto prima = contenuto_dati(m.p.dati);
  // The reported error carries the third response's body, "tre": the earlier failures did not stop
  // the later requests and are not what is returned.
  EXPECT_EQ(chiama(m.p.app, "build_plan", profilo("[]")), errore("HTTP 401 Unauthorized: tre"));
  EXPECT_EQ(m.server.ricevute().size(), 3u);
  EXPECT_EQ(contenuto_dati(m.p.dati), prima);
  // onboarding_completo still answers "false" after the failed plan.
  EXPECT_EQ(chiama(m.p.app, "onboarding_completo"), "false");
}

TEST(BuildPlan, ModelloIrraggiungibile) {
  prova::CartellaProva sorgente;
  ConModello m({prova::risposta_json("{}")});
  // Declared after m, so it replaces the URL m's member set, pointing at the port porta_chiusa
  // gives.
  prova::VariabileAmbiente chiuso(
      "VELMASTA_API_URL", "http://127.0.0.1:" + std::to_string(prova::porta_chiusa()) + "/");
  pronto_per_il_piano(m, sorgente);
  const auto prima = contenuto_dati(m.p.dati);
  auto r = chiama(m.p.app, "build_plan", profilo("[]"));
  ASSERT_FALSE(r);
  // Only the prefix of the network error is checked.
  EXPECT_TRUE(r.error().starts_with("errore di rete: ")) << r.error();
  EXPECT_EQ(contenuto_dati(m.p.dati), prima);
  EXPECT_EQ(chiama(m.p.app, "onboarding_completo"), "false");
}

// One answered request is enough for a plan, even one that places nothing.
TEST(BuildPlan, QualcheRispostaBastaPerIlPiano) {
  const auto giu = prova::risposta_http(401, "Unauthorized", "no");
  const auto struttura =
      prova::risposta_strumento("progetta_struttura", R"({"cartelle":[{"percorso":"Documenti",)"
                                                      R"("descrizione":"d"}]})");
  // The design fails and the name request is answered; or the design is answered and both
  // assignments fail.
  for (bool per_nome_risponde : {true, false}) {
    prova::CartellaProva sorgente;
    // Only the path: pronto_per_il_piano writes fattura.pdf into this same source folder, so the
    // path in the scripted assignment matches the indexed one.
    const std::string fattura = (sorgente / "fattura.pdf").string();
    const auto per_nome = prova::risposta_strumento(
        "assegna_file", R"({"assegnazioni":[{"path":)" + prova::testo_json(fattura) +
                            R"(,"destinazione":"Documenti"}]})");
    // The stub hands out responses in order, so the first answers the design request and the
    // second the next one; the expected count below is 1 when the by-name assignment is answered
    // and 0 when only the design is.
    ConModello m(per_nome_risponde ? std::vector{giu, per_nome} : std::vector{struttura, giu});
    pronto_per_il_piano(m, sorgente);
    auto r = chiama(m.p.app, "build_plan", profilo("[]"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json::analizza(*r)->at("spostamenti").size(), per_nome_risponde ? 1u : 0u) << *r;
  }
}

// No stub and no fixture: the credential hook returns "x" directly and the assistant factory
// throws, so the exception's text comes back after "errore interno: "; an empty index ("[]") still
// gets as far as creating the assistant.
TEST(BuildPlan, EccezioneDelLavoratore) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("dati/index.json", "[]");
  p.app.credenziale = [](const stdfs::path&) -> Esito<std::string> { return "x"; };
  p.app.crea_assistente = [](const std::string&) -> std::unique_ptr<claude::Assistente> {
    throw std::runtime_error("guasto del modello");
  };
  EXPECT_EQ(chiama(p.app, "build_plan", profilo("[]")),
            errore("errore interno: guasto del modello"));
}

// Same setup run twice: while GuardiaVelmasto is held the run moves nothing and notifies nobody;
// once the guard's scope ends, the next run moves both files, reports an id beginning "run-" and
// sends exactly one notification.
TEST(EseguiIncrementale, AvvisaPrimaDiRispondere) {
  prova::CartellaProva t;
  const std::string a = t.scrivi("Scaricati/a.pdf", "a").string();
  const std::string b = t.scrivi("Scaricati/b.pdf", "b").string();
  const std::string dest = (t / "Ordinati").string();
  ConModello m(
      {prova::risposta_strumento("assegna_file", R"({"assegnazioni":[{"path":")" + a +
                                                     R"(","destinazione":"Fatture"},)"
                                                     R"({"path":")" +
                                                     b + R"(","destinazione":"Fatture"}]})")});
  ASSERT_TRUE(records::salva_profilo(m.p.app, {}));
  // The structure's destination is the same dest the settings use; the next test shows a run
  // failing when the two differ.
  ASSERT_TRUE(organizer::salva_struttura(m.p.dati, {{"Fatture"}, dest, 1}));
  ASSERT_TRUE(records::scrivi_impostazioni(
      m.p.dati, {{(t / "Scaricati").string()}, false, dest, true, true}));

  {
    // prendi can come back empty, hence the ASSERT; the guard lives only to the closing brace,
    // which is what lets the second call do its work.
    auto guardia = GuardiaVelmasto::prendi();
    ASSERT_TRUE(guardia);
    // While the guard is held the run returns zero moves and an empty id_run rather than an error.
    EXPECT_EQ(chiama(m.p.app, "esegui_incrementale"), R"({"spostati":0,"falliti":[],"id_run":""})");
    EXPECT_TRUE(m.p.notifiche->empty());
  }
  auto r = chiama(m.p.app, "esegui_incrementale");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with(R"({"spostati":2,"falliti":[],"id_run":"run-)")) << *r;
  ASSERT_EQ(m.p.notifiche->size(), 1u);
  EXPECT_EQ(m.p.notifiche->front().titolo, "Velmasta");
  // The body counts the 2 files moved.
  EXPECT_EQ(m.p.notifiche->front().corpo, "Spostati 2 file nuovi.");
  // a.pdf lands under the assigned folder Fatture inside dest.
  EXPECT_TRUE(stdfs::exists(t / "Ordinati" / "Fatture" / "a.pdf"));
}

TEST(EseguiIncrementale, UnGiroFallitoNonAvvisa) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  ASSERT_TRUE(records::salva_profilo(p.app, {}));
  // The structure's destination, /tmp/altrove, differs from the settings' t/Ordinati; that
  // mismatch is the error expected below, and no notification follows the failed run.
  ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Fatture"}, "/tmp/altrove", 1}));
  ASSERT_TRUE(
      records::scrivi_impostazioni(p.dati, {{}, false, (t / "Ordinati").string(), true, true}));
  EXPECT_EQ(chiama(p.app, "esegui_incrementale"),
            errore("La cartella dove metto i file è cambiata: apri Velmasta e rifai la "
                   "configurazione."));
  EXPECT_TRUE(p.notifiche->empty());
}

}  // namespace
}  // namespace velmasta::lib
