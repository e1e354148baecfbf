#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "programma_prova.hpp"

namespace velmasta::prova {
namespace {

// The menu counts as ready only when its labels equal these three, in this order, since
// `tray_pronto` compares whole vectors.
const std::vector<std::string> VOCI = {"Apri", "Velmasta adesso", "Esci"};
// The trailing space is part of the prefix that `giri_falliti` matches against each notification
// body.
const std::string GIRO_FALLITO = "Velmasta non è riuscito a completare il giro. ";

bool tray_pronto() { return voci_del_tray() == VOCI; }

// Asks `ricevute()` afresh on each call, so a poll through `attendi_che` sees notifications that
// arrive while it waits.
std::size_t giri_falliti(NotificheOsservate& n) {
  std::size_t quanti = 0;
  for (const auto& [titolo, testo] : n.ricevute()) {
    if (titolo == "Velmasta" && testo.starts_with(GIRO_FALLITO)) ++quanti;
  }
  return quanti;
}

// A profile that cannot be read makes every organising pass fail, visibly.
void profilo_illeggibile(const CartellaProva& casa) {
  // A lone "{" is JSON that cannot be parsed.
  casa.scrivi("dati/com.velmasta.app/profile.json", "{");
}

// False both when the pid has no window yet and when its window is hidden.
bool visibile(const ProgrammaProva& p) {
  auto f = finestra_di(p.pid());
  return f && f->visibile;
}

TEST(Programma, FinestraMostrataChiusaNascondeApriLaRiportaEsciEsceConZero) {
  CartellaProva casa;
  NotificheOsservate notifiche;
  TrayFinto tray(casa, "notifiche");
  ProgrammaProva p(casa);
  p.avvia({});
  ASSERT_TRUE(attendi_che([&] {
    auto f = finestra_di(p.pid());
    return f && f->visibile;
  })) << p.errori();
  ASSERT_TRUE(attendi_che(tray_pronto)) << p.errori();
  // Kept so the window shown again by "Apri" can be checked to be this same one.
  const auto id = finestra_di(p.pid())->id;

  chiudi_finestra(id);
  ASSERT_TRUE(attendi_che([&] { return !finestra_di(p.pid())->visibile; }));
  // An empty optional after 500ms means the process is still running.
  EXPECT_FALSE(p.attendi_uscita(500ms)) << "closing the window must not end the program";

  ASSERT_TRUE(scegli_nel_tray("Apri"));
  ASSERT_TRUE(attendi_che([&] {
    auto f = finestra_di(p.pid());
    return f && f->visibile;
  }));
  EXPECT_EQ(finestra_di(p.pid())->id, id) << "the same window, not a new one";

  ASSERT_TRUE(scegli_nel_tray("Esci"));
  EXPECT_EQ(p.attendi_uscita(), 0);
  // Zero because without --hidden no pass starts, and none is asked from the tray.
  EXPECT_EQ(giri_falliti(notifiche), 0u);  // no background pass without --hidden
}

// Stand-in trays in the session, and whether the icon is on show with them: the older system
// tray shows it only where no watcher runs, since the indicator falls back to it only then.
TEST(Programma, ChiudereLaFinestraNascondeDoveUnTrayMostraLIconaEdEsceAltrove) {
  struct Caso {
    std::vector<std::string> tray;
    bool nascosta;
  };
  // With both "x" and "senza-host" the icon goes to the watcher, the last tray started, so the
  // older tray never registers it and closing the window ends the program.
  const Caso casi[] = {
      {{}, false},
      {{"senza-host"}, false},
      {{"x", "senza-host"}, false},
      {{"x"}, true},
  };
  for (const auto& c : casi) {
    std::string nomi;
    for (const auto& t : c.tray) nomi += t + " ";
    SCOPED_TRACE("trays: " + nomi);
    CartellaProva casa;
    // Held by pointer because TrayFinto cannot be copied; each one starts before the program.
    std::vector<std::unique_ptr<TrayFinto>> tray;
    for (const auto& t : c.tray) tray.push_back(std::make_unique<TrayFinto>(casa, t));
    ProgrammaProva p(casa);
    p.avvia({});
    ASSERT_TRUE(attendi_che([&] { return visibile(p); })) << p.errori();
    ASSERT_TRUE(attendi_che(tray_pronto)) << p.errori();
    // The icon has gone where it goes: registered with the watcher, or embedded in the tray.
    if (!c.tray.empty()) {
      // `back()` is the tray last started, the one expected to take the icon.
      ASSERT_TRUE(tray.back()->attendi_riga("registrato")) << p.errori();
    }

    chiudi_finestra(finestra_di(p.pid())->id);
    if (c.nascosta) {
      ASSERT_TRUE(attendi_che([&] { return !visibile(p); }));
      EXPECT_FALSE(p.attendi_uscita(500ms)) << "with a tray, closing only hides the window";
      ASSERT_TRUE(scegli_nel_tray("Esci"));
    }
    // Where the window was not hidden, closing it alone must end the program with 0.
    EXPECT_EQ(p.attendi_uscita(), 0) << p.errori();
    if (c.tray.size() > 1) {
      EXPECT_EQ(tray.front()->righe("registrato"), 0u);
    }
  }
}

TEST(Programma, IlTrayEGuardatoAOgniRichiestaDiChiusura) {
  CartellaProva casa;
  TrayFinto tray(casa, "notifiche");
  ProgrammaProva p(casa);
  p.avvia({});
  ASSERT_TRUE(attendi_che([&] { return visibile(p); })) << p.errori();
  ASSERT_TRUE(tray.attendi_riga("registrato")) << p.errori();
  chiudi_finestra(finestra_di(p.pid())->id);
  ASSERT_TRUE(attendi_che([&] { return !visibile(p); }));
  // One "chiesto" line: the close request asked the tray exactly once.
  EXPECT_EQ(tray.righe("chiesto"), 1u);

  // The desktop's tray goes away while the window is hidden.
  tray.ferma();
  ASSERT_TRUE(attendi_che(tray_pronto));
  ASSERT_TRUE(scegli_nel_tray("Apri"));
  ASSERT_TRUE(attendi_che([&] { return visibile(p); }));
  // With the tray gone, this close is expected to end the program rather than hide the window.
  chiudi_finestra(finestra_di(p.pid())->id);
  EXPECT_EQ(p.attendi_uscita(), 0) << p.errori();
}

TEST(Programma, ConHiddenLaFinestraRestaNascostaEUnGiroParte) {
  CartellaProva casa;
  profilo_illeggibile(casa);
  NotificheOsservate notifiche;
  ProgrammaProva p(casa);
  // --hidden sits between other arguments, so it is found wherever it appears.
  p.avvia({"uno", "--hidden", "due"});
  ASSERT_TRUE(attendi_che(tray_pronto)) << p.errori();
  // The unreadable profile makes the pass started at launch fail, and one failure notice proves
  // that it ran.
  ASSERT_TRUE(attendi_che([&] { return giri_falliti(notifiche) == 1; })) << p.errori();
  auto f = finestra_di(p.pid());
  EXPECT_TRUE(!f || !f->visibile);

  ASSERT_TRUE(scegli_nel_tray("Velmasta adesso"));
  ASSERT_TRUE(attendi_che([&] { return giri_falliti(notifiche) == 2; }));
  f = finestra_di(p.pid());
  EXPECT_TRUE(!f || !f->visibile);

  ASSERT_TRUE(scegli_nel_tray("Esci"));
  EXPECT_EQ(p.attendi_uscita(), 0);
}

TEST(Programma, UnGuastoDelTrayEFataleConCentouno) {
  CartellaProva casa;
  ProgrammaProva p(casa);
  // A tray fault under --automation must end the program with 101.
  p.avvia({"--automation"}, {"VELMASTA_GUASTO_TRAY=1"});
  EXPECT_EQ(p.attendi_uscita(), 101);
  EXPECT_NE(p.errori().find("Failed to setup app: the tray icon could not be created"),
            std::string::npos)
      << p.errori();
  // The fault is a test seam: without --automation it is not honoured.
  ProgrammaProva normale(casa);
  // The same home, reused once the first process has exited.
  normale.avvia({}, {"VELMASTA_GUASTO_TRAY=1"});
  ASSERT_TRUE(attendi_che(tray_pronto)) << normale.errori();
  ASSERT_TRUE(scegli_nel_tray("Esci"));
  EXPECT_EQ(normale.attendi_uscita(), 0);
}

TEST(Programma, UnaSecondaIstanzaMostraLaPrimaEEsceSenzaToccareIDati) {
  CartellaProva casa;
  ProgrammaProva primo(casa);
  primo.avvia({"--hidden"});
  ASSERT_TRUE(attendi_che(tray_pronto)) << primo.errori();
  auto f = finestra_di(primo.pid());
  EXPECT_TRUE(!f || !f->visibile);

  // A run line journal that a second instance's recovery would fold.
  const auto riga =
      casa.scrivi("dati/com.velmasta.app/run-9-9.jsonl",
                  R"({"t":"header","id_run":"run-9-9","creato":1,"destinazione_root":"/d"})"
                  "\n"
                  R"({"t":"movimento","da":"/s/a.pdf","a":"/d/a.pdf","rinominato":false})"
                  "\n");

  ProgrammaProva nascosto(casa);
  nascosto.avvia({"--hidden"});
  // A hidden second launch exits with 0 and leaves the first window hidden.
  EXPECT_EQ(nascosto.attendi_uscita(), 0) << nascosto.errori();
  f = finestra_di(primo.pid());
  EXPECT_TRUE(!f || !f->visibile) << "a hidden second launch shows nothing";

  ProgrammaProva secondo(casa);
  secondo.avvia({});
  EXPECT_EQ(secondo.attendi_uscita(), 0) << secondo.errori();
  EXPECT_TRUE(attendi_che([&] {
    auto g = finestra_di(primo.pid());
    return g && g->visibile;
  }));
  // The journal is still there and no diario.json was made, so the second instance ran no
  // recovery.
  EXPECT_TRUE(std::filesystem::exists(riga));
  EXPECT_FALSE(std::filesystem::exists(casa / "dati/com.velmasta.app/diario.json"));

  ASSERT_TRUE(scegli_nel_tray("Esci"));
  EXPECT_EQ(primo.attendi_uscita(), 0);
}

}  // namespace
}  // namespace velmasta::prova
