/*
 * Checks how the watch is started from saved data. The fixture creates the source, destination and
 * desktop folders, saves an empty profile, a structure whose destination is Ordinati, and settings
 * with two sources. Each test then changes one piece and calls controlla_prerequisiti_sorveglianza
 * or avvia_sorveglianza. The running watch lives in the shared slot from stato_sorveglianza and is
 * read under its mutex. TearDown ends any watch left there and waits for its thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "organizer/file_piano.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "sorveglianza/attesa.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/stato.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::sorveglianza {
namespace {

namespace stdfs = std::filesystem;

class Avvio : public ::testing::Test {
 public:
  void SetUp() override {
    for (auto n : {"Scaricati", "Documenti", "Ordinati", "Scrivania"}) {
      stdfs::create_directories(t / n);
    }
    ASSERT_TRUE(records::salva_profilo(p.app, {}));
    // The structure's destination matches the settings' one here; a mismatch is what the cases
    // below report as code 2.
    ASSERT_TRUE(organizer::salva_struttura(p.dati, {{"Fatture"}, destinazione(), 42}));
    imposta({sorgente("Scaricati"), sorgente("Documenti")}, destinazione());
  }

  void TearDown() override { ferma(); }

  void ferma() {
    auto s = stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    // Resets the stored watch and waits for its thread. An empty slot counts as ended, so a second
    // call does nothing and passes.
    EXPECT_TRUE(prova::termina(s->sorveglianza));
  }

  std::string sorgente(const char* nome) const { return (t / nome).string(); }
  std::string destinazione() const { return (t / "Ordinati").string(); }

  void imposta(std::vector<std::string> sorgenti, std::string dest, bool tutto = false,
               bool sorveglia = true) {
    // As the cases below show, tutto set to true or sorveglia set to false each keep the watch
    // from starting.
    ASSERT_TRUE(records::scrivi_impostazioni(
        p.dati, {std::move(sorgenti), tutto, std::move(dest), true, sorveglia}));
  }

  // Starts the watch; what it wrote on standard error.
  std::string avvia() {
    ::testing::internal::CaptureStderr();
    avvia_sorveglianza(p.app);
    return ::testing::internal::GetCapturedStderr();
  }

  // The running watch's refused folders, or nothing when no watch runs.
  std::optional<std::vector<stdfs::path>> in_corso() {
    auto s = stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    if (!s->sorveglianza) return std::nullopt;
    // The list holds the sources that could not be watched; an empty list means every source is
    // watched.
    return s->sorveglianza->non_raggiungibili();
  }

  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
};

// The codes seen are: 0 when ready; 1 when the profile, structure or settings are missing or
// unreadable, or the destination is blank, even if the destination also changed; 2 when the
// settings' destination differs from the structure's, with case counted; 3 when the destination
// lies inside a source or on the desktop, which is passed in only by the case that tests it.
TEST_F(Avvio, CodiciDeiPrerequisiti) {
  struct Caso {
    const char* nome;
    std::function<void(Avvio&)> prepara;
    std::optional<stdfs::path> desktop;
    std::uint8_t codice;
  };
  auto scrivania = t / "Scrivania";
  // Blank includes a no-break space and a tab, while a trailing space after a real path is dropped
  // and still matches.
  const Caso casi[] = {
      {"pronto", [](Avvio&) {}, std::nullopt, 0},
      {"senza profilo", [](Avvio& a) { stdfs::remove(a.p.dati / "profile.json"); }, {}, 1},
      {"profilo illeggibile", [](Avvio& a) { a.t.scrivi("dati/profile.json", "{"); }, {}, 1},
      {"senza struttura", [](Avvio& a) { stdfs::remove(a.p.dati / "struttura.json"); }, {}, 1},
      {"destinazione vuota",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, " \u00a0\t"); },
       {},
       1},
      {"impostazioni illeggibili",
       [](Avvio& a) { a.t.scrivi("dati/impostazioni.json", "[]"); },
       {},
       1},
      {"spazio finale",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, a.destinazione() + " "); },
       {},
       0},
      {"maiuscola diversa",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, (a.t / "ordinati").string()); },
       {},
       2},
      {"cambiata e senza profilo",
       [](Avvio& a) {
         a.imposta({a.sorgente("Scaricati")}, (a.t / "Altrove").string());
         stdfs::remove(a.p.dati / "profile.json");
       },
       {},
       1},
      {"dentro una sorgente",
       [](Avvio& a) { a.imposta({a.t.radice().string()}, a.destinazione()); },
       {},
       3},
      {"sul desktop",
       [](Avvio& a) {
         a.imposta({a.sorgente("Scaricati")}, (a.t / "Scrivania").string());
         // Saving the structure with the same destination keeps code 2 from answering before code
         // 3.
         ASSERT_TRUE(organizer::salva_struttura(a.p.dati, {{}, (a.t / "Scrivania").string(), 1}));
       },
       scrivania, 3},
      // A link in place of the destination, into a source: compared by what it is.
      {"collegata dentro una sorgente",
       [](Avvio& a) {
         stdfs::create_directories(a.t / "Scaricati/Sistemati");
         std::error_code ec;
         stdfs::create_directory_symlink(a.t / "Scaricati/Sistemati", a.t / "Collegata", ec);
         const std::string collegata = (a.t / "Collegata").string();
         a.imposta({a.sorgente("Scaricati")}, collegata);
         // Again the structure follows the settings, so only the link's target inside Scaricati
         // can give code 3.
         ASSERT_TRUE(organizer::salva_struttura(a.p.dati, {{}, collegata, 1}));
       },
       {},
       3},
      {"cambiata e in conflitto",
       [](Avvio& a) { a.imposta({a.t.radice().string()}, (a.t / "Altrove").string()); },
       {},
       2},
  };
  // SetUp runs again for each case, rewriting the saved files a previous case removed or replaced;
  // the folders already exist.
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    SetUp();
    c.prepara(*this);
    EXPECT_EQ(controlla_prerequisiti_sorveglianza(p.dati, c.desktop), c.codice);
  }
}

TEST_F(Avvio, ConTuttoInOrdineLaSorveglianzaParteSenzaDireNulla) {
  EXPECT_EQ(avvia(), "");
  auto rifiutate = in_corso();
  ASSERT_TRUE(rifiutate);
  EXPECT_TRUE(rifiutate->empty());
}

TEST_F(Avvio, UnaSorgenteIrraggiungibileVieneNominataELeAltreSorvegliate) {
  auto manca = t / "Disco" / "Foto";
  imposta({sorgente("Scaricati"), manca.string(), sorgente("Documenti")}, destinazione());
  // Only the unreachable source is named, and the watch still runs and lists that source as
  // refused.
  EXPECT_EQ(avvia(), "sorveglianza: cartelle non raggiungibili: " + manca.string() + "\n");
  auto rifiutate = in_corso();
  ASSERT_TRUE(rifiutate);
  EXPECT_EQ(*rifiutate, std::vector<stdfs::path>{manca});
}

TEST_F(Avvio, SeOgniSorgenteMancaNonParteENominaLaPrima) {
  auto a = t / "Manca1";
  auto b = t / "Manca2";
  // The blank source is skipped, so the error names the first real path and carries the system's
  // error text.
  imposta({"  ", a.string(), b.string()}, destinazione());
  EXPECT_EQ(avvia(), "sorveglianza non avviata: non riesco a sorvegliare «" + a.string() +
                         "»: No such file or directory (os error 2)\n");
  EXPECT_FALSE(in_corso());
}

// Each case first starts a watch and then breaks one condition. The second start must stop the
// watch and print nothing, whether the cause is a setting, a conflict or a data folder that cannot
// be found.
TEST_F(Avvio, SenzaLeCondizioniNessunaSorveglianzaENessunMessaggio) {
  struct Caso {
    const char* nome;
    std::function<void(Avvio&)> prepara;
  };
  const Caso casi[] = {
      {"interruttore spento",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, a.destinazione(), false, false); }},
      {"tutto il computer",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, a.destinazione(), true); }},
      {"sorgenti vuote",
       [](Avvio& a) {
         a.imposta({" ", ""}, a.destinazione());
       }},
      {"primo avvio", [](Avvio& a) { stdfs::remove(a.p.dati / "impostazioni.json"); }},
      {"conflitto", [](Avvio& a) { a.imposta({a.t.radice().string()}, a.destinazione()); }},
      {"destinazione cambiata",
       [](Avvio& a) { a.imposta({a.sorgente("Scaricati")}, (a.t / "Altrove").string()); }},
      {"impostazioni illeggibili", [](Avvio& a) { a.t.scrivi("dati/impostazioni.json", "{"); }},
      {"cartella dati introvabile",
       [](Avvio& a) {
         // Every later lookup of the data folder now fails.
         a.p.app.cartella_dati = []() -> Esito<stdfs::path> {
           return errore("cartella dati non trovata: nessuna casa");
         };
       }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    SetUp();
    ASSERT_EQ(avvia(), "");
    ASSERT_TRUE(in_corso());  // a running watch, which the call below must stop
    c.prepara(*this);
    EXPECT_EQ(avvia(), "");
    EXPECT_FALSE(in_corso());
    // No watch is left by now, so this returns at once; it still runs the same checks as TearDown.
    ferma();
  }
}

TEST_F(Avvio, DueAvviiDiFilaLascianoUnaSolaSorveglianzaELaPrimaFinisce) {
  ASSERT_EQ(avvia(), "");
  // Taken before the restart, this weak pointer lets the test see the first watch's state expire.
  std::weak_ptr<StatoOsservatore> prima;
  {
    auto s = stato_sorveglianza(p.app);
    std::lock_guard blocco(s->mutex);
    prima = s->sorveglianza->stato;
  }
  ASSERT_EQ(avvia(), "");
  ASSERT_TRUE(in_corso());
  // The first watch's thread lets go of its state as it ends.
  EXPECT_TRUE(prova::attendi_finche([&] { return prima.expired(); }));
}

}  // namespace
}  // namespace velmasta::sorveglianza
