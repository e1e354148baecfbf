/*
 * Tests program start-up. leggi_argomenti recognises exact option words anywhere in argv.
 * setup_app calls the shell steps given in PassiShell in a fixed order: tray, then window or
 * hidden run, then watch. A tray error stops the setup. The setup also recovers interrupted run
 * logs into the journal and registers the index and watch state slots. The tray menu's ids map to
 * actions, and the window and icon constants are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/avvio_app.hpp"
#include "lib/configurazione.hpp"
#include "lib/indice_state.hpp"
#include "lib/menu_tray.hpp"
#include "sorveglianza/stato.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::lib {
namespace {

// The count passed includes any nullptr entries, so the parser must skip them itself.
Argomenti leggi(std::vector<const char*> argv) {
  return leggi_argomenti(static_cast<int>(argv.size()), argv.data());
}

// Only the exact bytes "--hidden" and "--automation" count. Case changes, single dashes, "=value",
// trailing spaces and prefixed bytes are ignored. argv[0] is scanned like any other entry, and a
// null entry in the middle is skipped.
TEST(AvvioApp, LeOpzioniSonoParoleEsatteInQualunquePosizione) {
  struct Caso {
    std::vector<const char*> argv;
    bool nascosto, automazione;
  };
  const Caso casi[] = {
      {{"velmasta"}, false, false},
      {{"velmasta", "a", "--hidden", "b"}, true, false},
      {{"--hidden"}, true, false},  // the program's own path counts too
      {{"velmasta", "--HIDDEN", "-hidden", "--hidden=1", "--hidden ", "hidden"}, false, false},
      {{"velmasta", "--automation", "--hidden"}, true, true},
      {{"velmasta", "--automation=1", "\xff--hidden"}, false, false},
      {{"velmasta", nullptr, "--hidden"}, true, false},
  };
  for (const auto& c : casi) {
    auto a = leggi(c.argv);
    EXPECT_EQ(a.nascosto, c.nascosto) << c.argv.size();
    EXPECT_EQ(a.automazione, c.automazione) << c.argv.size();
  }
}

// Records each shell step by name, so a test can compare the order setup_app called them in.
struct Registro {
  std::vector<std::string> passi;
  PassiShell passi_shell(Esito<void> tray = {}) {
    PassiShell p;
    // Returns the given outcome, which by default is success, so a test can make tray creation
    // fail.
    p.crea_tray = [this, tray] {
      passi.push_back("tray");
      return tray;
    };
    p.mostra_finestra = [this](bool v) { passi.push_back(v ? "mostra" : "nascondi"); };
    p.avvia_giro = [this](const Applicazione&) { passi.push_back("giro"); };
    // Runs the queued work at once, so its effects are done by the time setup_app returns.
    p.accoda_sorveglianza = [this](std::function<void()> lavoro) {
      passi.push_back("sorveglianza");
      lavoro();
    };
    return p;
  }
};

// The visible start shows the window and starts no run. The hidden start hides the window and
// starts a run before the watch is queued. In both starts the tray comes first.
TEST(AvvioApp, OrdineDelSetupConESenzaHidden) {
  prova::CartellaProva cartella;
  prova::AppProva prova(cartella / "dati");
  struct Caso {
    Argomenti argomenti;
    std::vector<std::string> attesi;
  };
  const Caso casi[] = {
      {{false, false}, {"tray", "mostra", "sorveglianza"}},
      {{true, false}, {"tray", "nascondi", "giro", "sorveglianza"}},
  };
  for (const auto& c : casi) {
    Registro r;
    EXPECT_TRUE(setup_app(prova.app, c.argomenti, r.passi_shell()));
    EXPECT_EQ(r.passi, c.attesi);
  }
  // No data folder yet: nothing is created by the setup and it succeeds.
  EXPECT_FALSE(std::filesystem::exists(cartella / "dati"));
}

// A null mostra_finestra is skipped rather than called, and the hidden run still starts.
TEST(AvvioApp, SenzaFinestraIlGiroDiHiddenParteLoStesso) {
  prova::CartellaProva cartella;
  prova::AppProva prova(cartella / "dati");
  Registro r;
  auto p = r.passi_shell();
  p.mostra_finestra = nullptr;
  EXPECT_TRUE(setup_app(prova.app, {true, false}, p));
  EXPECT_EQ(r.passi, (std::vector<std::string>{"tray", "giro", "sorveglianza"}));
}

// The tray's error is returned unchanged, and no step after the tray runs.
TEST(AvvioApp, UnErroreDelTrayFermaIlSetupPrimaDellaFinestra) {
  prova::CartellaProva cartella;
  prova::AppProva prova(cartella / "dati");
  Registro r;
  auto esito = setup_app(prova.app, {true, false}, r.passi_shell(errore("nessun tray")));
  ASSERT_FALSE(esito);
  EXPECT_EQ(esito.error(), "nessun tray");
  EXPECT_EQ(r.passi, std::vector<std::string>{"tray"});
}

// The leftover run-1-0.jsonl, holding a header line and one movement line, is merged into
// diario.json under its run id and then deleted.
TEST(AvvioApp, IlSetupRecuperaLeRigheLasciateDaUnaCorsaInterrotta) {
  prova::CartellaProva cartella;
  prova::AppProva prova(cartella / "dati");
  cartella.scrivi("dati/run-1-0.jsonl",
                  R"({"t":"header","id_run":"run-1-0","creato":1,"destinazione_root":"/d"})"
                  "\n"
                  R"({"t":"movimento","da":"/s/a.pdf","a":"/d/a.pdf","rinominato":false})"
                  "\n");
  Registro r;
  EXPECT_TRUE(setup_app(prova.app, {}, r.passi_shell()));
  EXPECT_FALSE(std::filesystem::exists(cartella / "dati/run-1-0.jsonl"));
  EXPECT_NE(prova::leggi(cartella / "dati/diario.json").find("run-1-0"), std::string::npos);
}

// The index file is read either inside setup_app or beforehand by leggi_indice_in_anticipo. Both
// ways give an index with one entry. The watch slot is registered but holds no watch yet.
TEST(AvvioApp, IlSetupRegistraLIndiceLettoDalDiscoELoSlotDellaSorveglianza) {
  for (bool in_anticipo : {false, true}) {
    prova::CartellaProva cartella;
    prova::AppProva prova(cartella / "dati");
    cartella.scrivi(
        "dati/indice_ricerca.json",
        R"([{"path":"/s/a.pdf","name":"a.pdf","extension":"pdf","size":3,"modified":1}])");
    Registro r;
    auto passi = r.passi_shell();
    if (in_anticipo) passi.indice_letto = leggi_indice_in_anticipo(prova.app);
    ASSERT_TRUE(setup_app(prova.app, {}, passi));
    auto indice = prova.app.stato->trova<IndiceState>();
    ASSERT_NE(indice, nullptr);
    EXPECT_EQ(indice->usa([](const search::IndiceRicerca& i) { return i.size(); }), 1u)
        << in_anticipo;
    auto sorveglianza = prova.app.stato->trova<sorveglianza::SorveglianzaState>();
    ASSERT_NE(sorveglianza, nullptr);
    EXPECT_FALSE(sorveglianza->sorveglianza.has_value());
  }
}

TEST(MenuTray, TreVociEAzioniPerId) {
  ASSERT_EQ(VOCI_MENU_TRAY.size(), 3u);
  EXPECT_EQ(VOCI_MENU_TRAY[0].id, "apri");
  EXPECT_EQ(VOCI_MENU_TRAY[0].testo, "Apri");
  EXPECT_EQ(VOCI_MENU_TRAY[1].id, "velmasta");
  EXPECT_EQ(VOCI_MENU_TRAY[1].testo, "Velmasta adesso");
  EXPECT_EQ(VOCI_MENU_TRAY[2].id, "esci");
  EXPECT_EQ(VOCI_MENU_TRAY[2].testo, "Esci");

  std::vector<std::string> fatti;
  AzioniMenu azioni{[&] { fatti.push_back("mostra"); },
                    [&](const Applicazione&) { fatti.push_back("giro"); },
                    [&] { fatti.push_back("esci"); }};
  Applicazione app;
  // Ids are matched exactly: "Apri", "esci " and "" do nothing, and a repeated id runs its action
  // again.
  for (const char* id : {"apri", "velmasta", "velmasta", "esci", "Apri", "esci ", ""}) {
    on_tray_menu_event(app, id, azioni);
  }
  EXPECT_EQ(fatti, (std::vector<std::string>{"mostra", "giro", "giro", "esci"}));
}

TEST(Configurazione, IdentitaFinestraEIcona) {
  EXPECT_EQ(NOME_PRODOTTO, "Velmasta");
  EXPECT_EQ(VERSIONE, "1.0.6");
  EXPECT_EQ(IDENTIFICATORE, "com.velmasta.app");
  EXPECT_EQ(FINESTRA_PRINCIPALE.etichetta, "main");
  EXPECT_FALSE(FINESTRA_PRINCIPALE.visibile);
  EXPECT_EQ(ICONA_PREDEFINITA.size(), std::size_t(LATO_ICONA * LATO_ICONA * 4));
  // A drawn picture: opaque in the middle, transparent in the corner.
  EXPECT_EQ(ICONA_PREDEFINITA[3], 0);
  // Index (8 * 16 + 8) * 4 + 3 = 547 is the fourth byte of the pixel at row 8, column 8, counting
  // rows of 16 pixels with four bytes each. Byte 3 is the same byte of the first pixel.
  EXPECT_EQ(ICONA_PREDEFINITA[(8 * 16 + 8) * 4 + 3], 255);
}

}  // namespace
}  // namespace velmasta::lib
