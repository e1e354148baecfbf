// Whether the watch really runs, and why not; and the watch restarts of the commands.

#include <gtest/gtest.h>

#include <cerrno>

#include "chiamata.hpp"
#include "organizer/file_piano.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "sorveglianza/attesa.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/eventi_inotify.hpp"
#include "sorveglianza/osservatore_inotify.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

// The reason given while the profile or structure of the first configuration is missing; several
// cases expect it.
const std::string PRIMA_CONFIGURAZIONE =
    "Mi manca ancora la prima configurazione: completa l'intervista e il primo velmasto, poi "
    "comincio a sistemare i file appena arrivano.";
const std::string SOVRAPPOSTE =
    "Le cartelle scelte si sovrappongono alla cartella di destinazione: apri «Cartelle» e salva "
    "di nuovo, ti dirà quale correggere.";

// Builds the status reply of a watch that is not running: the reason as a JSON string, or null
// when none is given.
std::string risposta(const char* motivo) {
  return std::string(R"({"attiva":false,"motivo":)") +
         (motivo ? prova::testo_json(motivo) : "null") + "}";
}

// The reply of a running watch that cannot see some of its sources, given as «...» already.
std::string in_corso_tranne(const std::string& elenco) {
  // Keeps "attiva" true; elenco is already the quoted names joined, so the text is inserted as
  // given.
  return R"({"attiva":true,"motivo":)" +
         prova::testo_json("Sto tenendo d'occhio le tue cartelle, tranne " + elenco +
                           ": non riesco a raggiungerle. Se stanno su un disco esterno, "
                           "ricollegalo e riapri Velmasta.") +
         "}";
}

// A user with everything configured: profile, structure, two sources and a destination.
class Stato : public ::testing::Test {
 public:
  // Creates the three folders and saves an empty profile, a structure whose destination is
  // Ordinati, and settings with two sources; the table tests call it again before each case to
  // undo the previous case's changes.
  void SetUp() override {
    for (auto n : {"Scaricati", "Documenti", "Ordinati"}) stdfs::create_directories(t / n);
    ASSERT_TRUE(records::salva_profilo(p.app, {}));
    ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Fatture"}, dest(), 1}));
    imposta({cartella("Scaricati"), cartella("Documenti")}, dest());
  }
  // Stops any watch so that none outlives the fixture's temporary folder.
  void TearDown() override { ferma(); }

  // The shared state is read and changed only under its mutex; termina is expected to succeed even
  // when no watch is running.
  void ferma() {
    auto s = sorveglianza::stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    EXPECT_TRUE(prova::termina(s->sorveglianza));
  }
  bool attiva() {
    auto s = sorveglianza::stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    return s->sorveglianza.has_value();
  }
  std::string cartella(const char* nome) const { return (t / nome).string(); }
  std::string dest() const { return cartella("Ordinati"); }
  // The fourth settings field is always true here; tutto and sorveglia default to a normal setup
  // with the watch switched on.
  void imposta(std::vector<std::string> sorgenti, std::string d, bool tutto = false,
               bool sorveglia = true) {
    ASSERT_TRUE(records::scrivi_impostazioni(
        p.dati, {std::move(sorgenti), tutto, std::move(d), true, sorveglia}));
  }

  prova::CartellaProva t;
  prova::AppComandi p{t / "dati"};
};

// No case starts a watch, so each status has attiva false; the cases show which reason wins:
// switched off gives null, and the whole-PC reason comes even without a profile.
TEST_F(Stato, SenzaSorveglianzaInCorso) {
  struct Caso {
    const char* nome;
    std::function<void(Stato&)> prepara;
    const char* motivo;
  };
  const std::vector<Caso> casi = {
      {"spenta", [](Stato& s) { s.imposta({}, "", true, false); }, nullptr},
      {"tutto il pc, anche senza profilo",
       [](Stato& s) {
         s.imposta({s.cartella("Scaricati")}, s.dest(), true);
         stdfs::remove(s.p.dati / "profile.json");
       },
       "Non disponibile quando sorvegli tutto il PC: i file nuovi vengono sistemati "
       "all'accensione. Per averla in tempo reale, in «Cartelle» scegli le cartelle da tenere "
       "d'occhio invece di tutto il PC."},
      {"primo avvio vince sulla sovrapposizione",
       [](Stato& s) {
         // The temporary root as a source contains Ordinati and so overlaps it, but with the
         // structure removed the first-configuration reason is reported instead.
         s.imposta({s.t.radice().string()}, s.dest());
         stdfs::remove(s.p.dati / "struttura.json");
       },
       PRIMA_CONFIGURAZIONE.c_str()},
      {"destinazione cambiata",
       [](Stato& s) { s.imposta({s.cartella("Scaricati")}, s.cartella("Altrove")); },
       "La cartella dove metto i file è cambiata dopo la configurazione: rifai la "
       "configurazione, oppure rimetti in «Cartelle» la destinazione di prima."},
      {"sovrapposte", [](Stato& s) { s.imposta({s.t.radice().string()}, s.dest()); },
       SOVRAPPOSTE.c_str()},
      {"destinazione collegata dentro una sorgente",
       [](Stato& s) {
         // The destination is a link to a folder inside the source, and the structure is saved
         // again with the link's path so the destination matches; the overlap is found only by
         // following the link.
         stdfs::create_directories(s.t / "Scaricati/Sistemati");
         std::error_code ec;
         stdfs::create_directory_symlink(s.t / "Scaricati/Sistemati", s.t / "Collegata", ec);
         s.imposta({s.cartella("Scaricati")}, s.cartella("Collegata"));
         ASSERT_TRUE(organizer::salva_struttura(s.p.dati, {{}, s.cartella("Collegata"), 1}));
       },
       SOVRAPPOSTE.c_str()},
      {"solo sorgenti bianche",
       [](Stato& s) {
         // A blank and an empty source both count as no source.
         s.imposta({" ", ""}, s.dest());
       },
       "Non c'è nessuna cartella da tenere d'occhio: aprila in «Cartelle» e scegli almeno una "
       "cartella dove arrivano i tuoi file, per esempio Download o Desktop."},
      {"tutto in ordine ma ferma", [](Stato&) {},
       "È accesa ma in questo momento non sta girando. Chiudi e riapri Velmasta; se le cartelle "
       "che tengo d'occhio stanno su un disco esterno o una chiavetta, controlla prima che sia "
       "collegato."},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Restores profile, structure and settings before each case, since cases delete files or
    // rewrite settings.
    SetUp();
    c.prepara(*this);
    EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"), risposta(c.motivo));
  }
}

TEST_F(Stato, InCorsoConUnaCartellaIrraggiungibile) {
  ::testing::internal::CaptureStderr();
  // Switching on starts the watch; standard error is captured and thrown away.
  EXPECT_EQ(chiama(p.app, "cambia_sorveglianza", R"({"attiva":true})"), "null");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"), R"({"attiva":true,"motivo":null})");

  const std::string manca = cartella("Disco\\Foto");
  const std::string manca2 = cartella("Lavoro");
  ::testing::internal::CaptureStderr();
  // Saving two unreachable folders while the watch runs: afterwards the status names the new
  // sources, so the running watch has taken them.
  auto salvato = chiama(
      p.app, "salva_cartelle",
      json::scrivi_compatto(json::Valore{{"impostazioni",
                                          {{"sorgenti", {cartella("Scaricati"), manca, manca2}},
                                           {"tutto_il_pc", false},
                                           {"destinazione", dest()}}}}));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(salvato) << salvato.error();
  // The names keep the saved order, each in «»; the raw string's two backslashes are the JSON
  // escape of the single backslash in Disco\Foto.
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"),
            R"({"attiva":true,"motivo":"Sto tenendo d'occhio le tue cartelle, tranne «)" +
                t.radice().string() + R"(/Disco\\Foto», «)" + manca2 +
                R"(»: non riesco a raggiungerle. Se stanno su un disco esterno, ricollegalo e )"
                R"(riapri Velmasta."})");

  // Switched off, the running watch stops.
  EXPECT_EQ(chiama(p.app, "cambia_sorveglianza", R"({"attiva":false})"), "null");
  // Switched off, no watch is held and the reason goes back to null.
  EXPECT_FALSE(attiva());
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"), risposta(nullptr));
}

// However a source goes while the watch runs, the watch names it from then on; nothing
// watches it again until the watch is started anew.
TEST_F(Stato, InCorsoUnaSorgentePersaVieneNominata) {
  struct Caso {
    const char* nome;
    std::function<void(Stato&)> perdi;
  };
  const std::vector<Caso> casi = {
      {"rimossa e rifatta",
       [](Stato& s) {
         stdfs::remove_all(s.t / "Scaricati");
         s.t.scrivi("Scaricati/fattura.pdf", "f");
       }},
      {"spostata via", [](Stato& s) { stdfs::rename(s.t / "Scaricati", s.t / "Altrove"); }},
      {"file system tolto",
       [](Stato& s) {
         // The observer's core is taken under the state mutex, and the lock is released before
         // events are fed in.
         std::shared_ptr<sorveglianza::NucleoOsservatore> nucleo;
         {
           auto stato = sorveglianza::stato_sorveglianza(s.p.app);
           std::lock_guard blocco(stato->mutex);
           nucleo = stato->sorveglianza->osservatore->nucleo();
         }
         // What a lazy unmount sends for the source's watch.
         int wd = prova::osservazione_di(nucleo->descrittore(), s.t / "Scaricati");
         ASSERT_GE(wd, 0);
         nucleo->tratta_eventi(prova::evento_inotify(wd, IN_UNMOUNT) +
                               prova::evento_inotify(wd, IN_IGNORED));
       }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    SetUp();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(chiama(p.app, "cambia_sorveglianza", R"({"attiva":true})"), "null");
    // An empty standard error shows that every source was watched when the watch started.
    ASSERT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(chiama(p.app, "stato_sorveglianza_reale"), R"({"attiva":true,"motivo":null})");

    c.perdi(*this);
    // The same expected reply serves all three ways of losing Scaricati; the status is polled
    // until it matches.
    const auto attesa = in_corso_tranne("«" + cartella("Scaricati") + "»");
    EXPECT_TRUE(
        prova::attendi_finche([&] { return chiama(p.app, "stato_sorveglianza_reale") == attesa; }));
    // Stopping here lets the next case's SetUp and switch-on start a new watch.
    ferma();
  }
}

// Folders below a source that the system's limit on watches leaves unwatched: said on standard
// error with their number, and the source named by the status.
TEST_F(Stato, InCorsoOltreIlLimiteDelleOsservazioni) {
  const auto documenti = t / "Documenti";
  for (auto n : {"uno", "due", "tre/quattro"}) stdfs::create_directories(documenti / n);
  sorveglianza::AgganciOsservatore agganci;
  // Every folder strictly below Documenti fails with ENOSPC, the inotify error for the watch
  // limit, while Documenti itself (no trailing slash) and Scaricati succeed; uno, due, tre and
  // tre/quattro make the 4 reported.
  agganci.guasto_osservazione = [documenti](const stdfs::path& c) {
    return c.native().starts_with(documenti.native() + "/") ? ENOSPC : 0;
  };
  ::testing::internal::CaptureStderr();
  // The watch is started directly so the hook can be passed in, then placed by hand into the
  // shared state so the status command sees it.
  auto avviata = sorveglianza::avvia_osservatore_cartelle(
      {t / "Scaricati", documenti}, t / "Ordinati",
      {sorveglianza::ATTESA_STABILE, sorveglianza::ATTESA_QUIETE}, p.app, std::move(agganci));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sorveglianza: cartelle non sorvegliate per il limite fs.inotify.max_user_watches: 4 "
            "in " +
                documenti.string() + "\n");
  ASSERT_TRUE(avviata) << avviata.error();
  {
    auto s = sorveglianza::stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    s->sorveglianza.emplace(std::move(*avviata));
  }
  EXPECT_EQ(chiama(p.app, "stato_sorveglianza_reale"),
            in_corso_tranne("«" + documenti.string() + "»"));
}

// The blank destination is refused, and the running watch is still present afterwards.
TEST_F(Stato, SalvataggioRifiutatoLasciaLaSorveglianza) {
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(chiama(p.app, "cambia_sorveglianza", R"({"attiva":true})"), "null");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(attiva());
  auto r = chiama(p.app, "salva_cartelle",
                  json::scrivi_compatto(json::Valore{{"impostazioni",
                                                      {{"sorgenti", {cartella("Scaricati")}},
                                                       {"tutto_il_pc", false},
                                                       {"destinazione", "  "}}}}));
  EXPECT_EQ(r, errore("Scegli una cartella di destinazione."));
  EXPECT_TRUE(attiva());
}

// Running the plan moves fattura.pdf into Fatture and restarts the watch; the test then holds the
// observer's own mutex.
TEST_F(Stato, AnnullamentoMentreLOsservatoreTieneIlSuoBlocco) {
  const std::string fattura = t.scrivi("Scaricati/fattura.pdf", "f").string();
  ::testing::internal::CaptureStderr();
  auto eseguito = chiama(
      p.app, "esegui_piano",
      json::scrivi_compatto(json::Valore{
          {"plan",
           {{"creato", 1},
            {"modello", {{"struttura", "s"}, {"assegnazione", "a"}}},
            {"cartelle", {"Fatture"}},
            {"spostamenti", {{{"origine", fattura}, {"destinazione", "Fatture"}, {"motivo", "m"}}}},
            {"da_rivedere", 0}}}}));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(eseguito) << eseguito.error();
  std::shared_ptr<sorveglianza::StatoOsservatore> osservatore;
  {
    auto s = sorveglianza::stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    ASSERT_TRUE(s->sorveglianza);  // the run restarted the watch
    osservatore = s->sorveglianza->stato;
  }
  std::unique_ptr<prova::RispostaAttesa> annullato;
  {
    std::lock_guard tenuto(osservatore->mutex);
    // The undo is started without waiting; while the observer lock is held it cannot answer within
    // 100 ms.
    annullato = prova::avvia(p.app, "annulla_ultimo");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(annullato->pronta());
  }
  // Once the lock is released, the undo restores the one file with no conflicts.
  EXPECT_EQ(annullato->attendi(), R"({"ripristinati":1,"conflitti":[]})");
  EXPECT_TRUE(stdfs::exists(fattura));
  std::lock_guard blocco(osservatore->mutex);
  // The restored path is in the observer's ignored set, so the file the undo put back is not
  // treated as a new arrival.
  EXPECT_TRUE(osservatore->ignorati.contains(fattura));
}

}  // namespace
}  // namespace velmasta::lib
