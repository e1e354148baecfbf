// The run of a plan sent back by the page, and the undo of the newest run.

#include <gtest/gtest.h>

#include "chiamata.hpp"
#include "organizer/file_piano.hpp"
#include "platform/flag.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/registro.hpp"
#include "search/indice.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

// Builds the body of an "esegui_piano" call: each pair becomes one move whose origin goes through
// testo_json, while the destination folder and the cartelle argument are pasted in as raw JSON
// text. Destination names must therefore not hold quotes or backslashes, and cartelle must already
// be a JSON array.
std::string piano(const std::vector<std::pair<std::string, std::string>>& spostamenti,
                  const std::string& cartelle = R"(["Documenti","Foto"])") {
  std::string s;
  for (const auto& [origine, destinazione] : spostamenti) {
    // A comma goes only between entries, so an empty list yields "spostamenti":[], which the
    // empty-plan test relies on.
    if (!s.empty()) s += ',';
    s += R"({"origine":)" + prova::testo_json(origine) + R"(,"destinazione":")" + destinazione +
         R"(","motivo":"m"})";
  }
  return R"({"plan":{"creato":1,"modello":{"struttura":"s","assegnazione":"a"},"cartelle":)" +
         cartelle + R"(,"spostamenti":[)" + s + R"(],"da_rivedere":0}})";
}

// A configured user: a source with two files and a destination, nothing run yet.
struct Utente {
  // The destination is stored with a space on each side. Every run test then finds the moved files
  // under the unpadded destination, which shows that the run trims it before use.
  Utente() : p(t / "dati") {
    fattura = t.scrivi("casa/Scaricati/fattura.pdf", "fattura").string();
    foto = t.scrivi("casa/Scaricati/mare.jpg", "mare").string();
    // Field order matches the settings JSON: sources, whole-PC switch, destination, notifications,
    // watching.
    EXPECT_TRUE(records::scrivi_impostazioni(
        p.dati, {{sorgente.string()}, false, " " + destinazione.string() + " ", true, true}));
  }
  // t must stay declared before p: members are built in declaration order, and p's initializer
  // reads t.
  prova::CartellaProva t;
  prova::AppComandi p;
  stdfs::path sorgente = t / "casa" / "Scaricati";
  stdfs::path destinazione = t / "casa" / "Ordinati";
  std::string fattura, foto;
};

// A missing index state reads as not stale here. Tests that expect false after a run therefore
// also cover "no state was ever written".
bool datato(const stdfs::path& dati) {
  auto s = search::carica_stato_indice(dati);
  return s && s->datato;
}

// The third move repeats the first. By then the file has already left the source, so it lands in
// "falliti" while the first two count as moved: 2 moved, 1 failed.
TEST(EseguiPiano, SpostaRegistraSalvaLaStrutturaESegnaLIndice) {
  Utente u;
  auto r = chiama(u.p.app, "esegui_piano",
                  piano({{u.fattura, "Documenti"}, {u.foto, "Foto"}, {u.fattura, "Documenti"}}));
  ASSERT_TRUE(r) << r.error();
  auto esito = *json::analizza(*r);
  EXPECT_EQ(esito.at("spostati"), 2);
  ASSERT_EQ(esito.at("falliti").size(), 1u);
  EXPECT_EQ(esito.at("falliti")[0].at("path"), u.fattura);
  // The run id carries the app clock's seconds, 1700000000, which the command helpers supply; the
  // rest of the id is not fixed.
  EXPECT_TRUE(esito.at("id_run").get<std::string>().starts_with("run-1700000000-"));
  EXPECT_EQ(prova::leggi(u.destinazione / "Documenti" / "fattura.pdf"), "fattura");
  EXPECT_TRUE(stdfs::exists(u.destinazione / "Foto" / "mare.jpg"));
  // The saved structure records the trimmed destination and the same clock value as the run id.
  EXPECT_EQ(organizer::carica_struttura(u.p.dati),
            (organizer::Struttura{{"Documenti", "Foto"}, u.destinazione.string(), 1'700'000'000}));
  EXPECT_EQ(records::leggi_diario(u.p.dati)->size(), 1u);
  EXPECT_TRUE(datato(u.p.dati));
  // The running flag must be released once the command returns, whether or not it succeeded.
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
}

// Only plain names are kept for the structure: a hidden folder, a path with "..", and a nested
// "Lavoro/AppData" are all dropped. "Documenti" survives alone.
TEST(EseguiPiano, PianoVuotoELeCartelleNonSicureFuoriDallaStruttura) {
  Utente u;
  auto r = chiama(u.p.app, "esegui_piano",
                  piano({}, R"(["Documenti",".ssh","Foto/../../x","Lavoro/AppData"])"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with(R"({"spostati":0,"falliti":[],"id_run":"run-1700000000-)")) << *r;
  EXPECT_EQ(organizer::carica_struttura(u.p.dati)->cartelle, std::vector<std::string>{"Documenti"});
  // With zero moves, no index state is written and no journal entry is added, yet the call still
  // returns a run id.
  EXPECT_FALSE(search::carica_stato_indice(u.p.dati));
  EXPECT_TRUE(records::leggi_diario(u.p.dati)->empty());
}

// Each refusal must happen before a run id is drawn, so CONTATORE_RUN must not move.
TEST(EseguiPiano, RifiutiPrimaDiMuovere) {
  Utente u;
  const auto run_prima = CONTATORE_RUN.load();
  ASSERT_TRUE(
      records::scrivi_impostazioni(u.p.dati, {{u.sorgente.string()}, false, " \t", true, true}));
  EXPECT_EQ(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})),
            errore("Nessuna destinazione impostata."));
  // The second destination equals the source plus a NUL; cut at the NUL it would become the source
  // itself.
  EXPECT_EQ(CONTATORE_RUN.load(), run_prima);
  // Cut at its NUL it would be the source itself: it counts as absent.
  ASSERT_TRUE(records::scrivi_impostazioni(
      u.p.dati,
      {{u.sorgente.string()}, false, u.sorgente.string() + std::string("\0x", 2), true, true}));
  EXPECT_EQ(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})),
            errore("Nessuna destinazione impostata."));
  // No folder was created inside the source, so nothing was moved into it.
  EXPECT_FALSE(stdfs::exists(u.sorgente / "Documenti"));
  EXPECT_EQ(CONTATORE_RUN.load(), run_prima);

  // While this guard is held, both running and undoing refuse at once. The flag stays set until
  // the guard goes out of scope at the end of the test.
  auto guardia = GuardiaVelmasto::prendi();
  ASSERT_TRUE(guardia);
  EXPECT_EQ(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})),
            errore("Velmasto già in corso, riprova tra poco."));
  EXPECT_EQ(chiama(u.p.app, "annulla_ultimo"),
            errore("Velmasto in corso, attendi il termine prima di annullare."));
  EXPECT_TRUE(stdfs::exists(u.fattura));
  EXPECT_TRUE(VELMASTO_IN_CORSO.load());
}

TEST(EseguiPiano, OriginiFuoriDalleSorgenti) {
  Utente u;
  auto& t = u.t;
  // Each rejected origin probes one way out of the sources: a sibling folder, a path outside home,
  // a name that shares the source's text prefix, and the same name in other case.
  const std::string altrove = t.scrivi("casa/Privato/tasse.pdf", "tasse").string();
  const std::string fuori = t.scrivi("altro/x.pdf", "x").string();
  const std::string simile = t.scrivi("casa/Scaricati-vecchi/y.pdf", "y").string();
  const std::string maiuscole = t.scrivi("casa/scaricati/z.pdf", "z").string();
  t.scrivi("casa/Segreti/dietro.pdf", "d");
  // This link lives inside the source but points at a folder outside it. The origin must be judged
  // by where it really leads, not by its spelling.
  stdfs::create_directory_symlink(t / "casa" / "Segreti", u.sorgente / "collegata");
  // The data folder reached through a source that is itself a link.
  t.scrivi("dati/diario.json", "[]");
  stdfs::create_directory_symlink(u.p.dati, t / "casa" / "Dati");
  // The second source is a link to the data folder. Files reached through it, or named directly,
  // must never be moved.
  ASSERT_TRUE(
      records::scrivi_impostazioni(u.p.dati, {{u.sorgente.string(), (t / "casa" / "Dati").string()},
                                              false,
                                              u.destinazione.string(),
                                              true,
                                              true}));
  // The relative path, the ".." path and even the "/./" path are refused. The "/./" path would
  // resolve inside the source, so origins are accepted only in plain absolute form.
  const std::vector<std::string> rifiutate = {
      altrove,
      fuori,
      simile,
      maiuscole,
      (u.sorgente / "collegata" / "dietro.pdf").string(),
      "casa/Scaricati/mare.jpg",
      u.sorgente.string() + "/../Privato/tasse.pdf",
      u.sorgente.string() + "/./mare.jpg",
      (u.p.dati / "diario.json").string(),
      (t / "casa" / "Dati" / "diario.json").string(),
  };
  std::vector<std::pair<std::string, std::string>> voci;
  for (const auto& o : rifiutate) voci.push_back({o, "Documenti"});
  // The one valid move is slipped in at position 3. "falliti" must still list the rejects in their
  // original order, unshifted by the success.
  voci.insert(voci.begin() + 3, {u.foto, "Foto"});
  auto r = chiama(u.p.app, "esegui_piano", piano(voci));
  ASSERT_TRUE(r) << r.error();
  auto esito = *json::analizza(*r);
  EXPECT_EQ(esito.at("spostati"), 1);
  ASSERT_EQ(esito.at("falliti").size(), rifiutate.size());
  for (std::size_t i = 0; i < rifiutate.size(); ++i) {
    EXPECT_EQ(esito.at("falliti")[i].at("path"), rifiutate[i]);
    EXPECT_EQ(esito.at("falliti")[i].at("errore"), "file fuori dalle cartelle da organizzare");
  }
  for (const auto& f : {altrove, fuori, simile, maiuscole}) EXPECT_TRUE(stdfs::exists(f)) << f;
  EXPECT_TRUE(stdfs::exists(t / "casa" / "Segreti" / "dietro.pdf"));
  // The journal file still starts with "[" and now holds exactly the one entry for this run, so
  // the data folder was never moved or clobbered.
  EXPECT_EQ(prova::leggi(u.p.dati / "diario.json").substr(0, 1), "[");
  EXPECT_EQ(records::leggi_diario(u.p.dati)->size(), 1u);
}

// With the whole-PC switch on and no sources, the roots come from radici_unita. A file under the
// destination and one in a hidden folder are refused, while an ordinary file is moved.
TEST(EseguiPiano, TuttoIlPcSaltaTmpLaDestinazioneEIProtetti) {
  Utente u;
  auto& t = u.t;
  const std::string casa = (t / "casa").string();
  const std::string dentro = t.scrivi("casa/Lavoro/bozza.txt", "b").string();
  const std::string sistemato = t.scrivi("casa/Ordinati/Foto/vecchia.jpg", "v").string();
  const std::string nascosto = t.scrivi("casa/.cache/n.pdf", "n").string();
  ASSERT_TRUE(
      records::scrivi_impostazioni(u.p.dati, {{}, true, u.destinazione.string(), true, true}));
  u.p.app.radici_unita = [casa] { return std::vector<std::string>{casa}; };
  auto r = chiama(u.p.app, "esegui_piano",
                  piano({{dentro, "Documenti"}, {sistemato, "Foto"}, {nascosto, "Documenti"}}));
  ASSERT_TRUE(r) << r.error();
  auto esito = *json::analizza(*r);
  EXPECT_EQ(esito.at("spostati"), 1);
  ASSERT_EQ(esito.at("falliti").size(), 2u);
  EXPECT_EQ(esito.at("falliti")[0].at("path"), sistemato);
  EXPECT_EQ(esito.at("falliti")[1].at("path"), nascosto);
  EXPECT_TRUE(stdfs::exists(u.destinazione / "Documenti" / "bozza.txt"));

  // Below the root "/", the walk passes over /tmp, where these files are.
  u.p.app.radici_unita = [] { return std::vector<std::string>{"/"}; };
  r = chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}}));
  ASSERT_TRUE(r) << r.error();
  // The call still succeeds, but the source file under /tmp is left in place and counts as zero
  // moved.
  EXPECT_EQ(json::analizza(*r)->at("spostati"), 0);
  EXPECT_TRUE(stdfs::exists(u.fattura));
}

TEST(EseguiPiano, IndiceDatatoAncheSeUnPassoDopoLeMosseFallisce) {
  struct Caso {
    const char* bloccato;  // a folder where the step's temporary file must go
    std::size_t nel_diario;
  };
  // A directory named like a step's temporary file makes that step's write fail with EISDIR. The
  // journal count per case shows the journal is written before the structure: 0 entries when its
  // own write fails, 1 when only the structure fails.
  for (const Caso& c : {Caso{"diario.json.tmp", 0}, Caso{"struttura.json.tmp", 1}}) {
    Utente u;
    stdfs::create_directories(u.p.dati / c.bloccato);
    auto r = chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}}));
    ASSERT_FALSE(r) << c.bloccato;
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    // The moves themselves are kept, yet the index is still marked stale and the flag is freed
    // even though the command returns an error.
    EXPECT_TRUE(stdfs::exists(u.destinazione / "Documenti" / "fattura.pdf"));
    EXPECT_EQ(records::leggi_diario(u.p.dati)->size(), c.nel_diario);
    EXPECT_TRUE(datato(u.p.dati)) << c.bloccato;
    EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  }
}

TEST(AnnullaUltimo, RimetteAPostoESegnaLIndice) {
  Utente u;
  // With nothing to undo, the error must also leave the running flag free.
  EXPECT_EQ(chiama(u.p.app, "annulla_ultimo"), errore("nessuna esecuzione da annullare"));
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  ASSERT_TRUE(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}, {u.foto, "Foto"}})));
  // A fresh, unmarked index state is saved first, so a stale state afterwards can only come from
  // the undo.
  ASSERT_TRUE(search::salva_stato_indice(u.p.dati, {1'700'000'000, false}));
  EXPECT_EQ(chiama(u.p.app, "annulla_ultimo"), R"({"ripristinati":2,"conflitti":[]})");
  EXPECT_EQ(prova::leggi(u.fattura), "fattura");
  EXPECT_TRUE(stdfs::exists(u.foto));
  EXPECT_TRUE(datato(u.p.dati));
  // Undoing the only run removes its journal entry.
  EXPECT_TRUE(records::leggi_diario(u.p.dati)->empty());
}

TEST(AnnullaUltimo, TuttiInConflittoNonSegnaLIndice) {
  Utente u;
  ASSERT_TRUE(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})));
  ASSERT_TRUE(search::salva_stato_indice(u.p.dati, {1'700'000'000, false}));
  // A new file now sits at the original path. The restore of that move becomes a conflict instead
  // of overwriting it.
  u.t.scrivi("casa/Scaricati/fattura.pdf", "un'altra");
  auto r = chiama(u.p.app, "annulla_ultimo");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with(R"({"ripristinati":0,"conflitti":[{)")) << *r;
  // With nothing restored, the index is left as it was: not stale.
  EXPECT_FALSE(datato(u.p.dati));
}

TEST(AnnullaUltimo, PrimaRaccoglieLeEsecuzioniRimasteInSospeso) {
  Utente u;
  // The completed run moved fattura. The hand-made line journal below stands for a newer run that
  // moved foto.
  ASSERT_TRUE(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})));
  // A later run that a crash cut short: its move is only in its line journal.
  const auto spostata = u.destinazione / "Foto" / "mare.jpg";
  stdfs::create_directories(spostata.parent_path());
  stdfs::rename(u.foto, spostata);
  std::string righe =
      records::serializza_riga_jsonl({records::RigaJsonl::Header{"run-9-9", 9, u.destinazione}}) +
      "\n" +
      records::serializza_riga_jsonl({records::RigaJsonl::Movimento{u.foto, spostata, false}}) +
      "\n";
  u.t.scrivi("dati/run-9-9.jsonl", righe);
  // The pending run is undone in place of the newest completed one: foto comes back and fattura
  // stays moved.
  EXPECT_EQ(chiama(u.p.app, "annulla_ultimo"), R"({"ripristinati":1,"conflitti":[]})");
  EXPECT_TRUE(stdfs::exists(u.foto));
  EXPECT_FALSE(stdfs::exists(u.fattura));
  // The line journal is deleted once handled, while the completed run's journal entry is
  // untouched.
  EXPECT_FALSE(stdfs::exists(u.p.dati / "run-9-9.jsonl"));
  ASSERT_EQ(records::leggi_diario(u.p.dati)->size(), 1u);
}

TEST(AnnullaUltimo, IndiceDatatoAncheSeIlDiarioNonSiRiscrive) {
  Utente u;
  ASSERT_TRUE(chiama(u.p.app, "esegui_piano", piano({{u.fattura, "Documenti"}})));
  ASSERT_TRUE(search::salva_stato_indice(u.p.dati, {1'700'000'000, false}));
  // Blocking the journal's temporary file makes the journal rewrite fail. The test shows the file
  // is restored first and the index is still marked stale before the error surfaces.
  stdfs::create_directories(u.p.dati / "diario.json.tmp");
  auto r = chiama(u.p.app, "annulla_ultimo");
  ASSERT_FALSE(r);
  EXPECT_TRUE(stdfs::exists(u.fattura));
  EXPECT_TRUE(datato(u.p.dati));
}

}  // namespace
}  // namespace velmasta::lib
