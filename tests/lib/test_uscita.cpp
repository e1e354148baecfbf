// "Esci" while a command moves files: the run and the undo end and answer first, a pass does not
// hold the program, and no moving command begins afterwards. A close request of the window
// without a tray quits the same way; with one it only hides the window.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chiamata.hpp"
#include "lib/chiusura_finestra.hpp"
#include "lib/menu_tray.hpp"
#include "lib/uscita.hpp"
#include "records/impostazioni.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// What happened, in order: the replies ("ok ..." or "err ...") and "esci".
class Diario {
 public:
  void scrivi(std::string voce) {
    std::lock_guard blocco(mutex_);
    voci_.push_back(std::move(voce));
  }
  std::vector<std::string> voci() {
    std::lock_guard blocco(mutex_);
    return voci_;
  }
  // Polls with a generous deadline.
  std::vector<std::string> attendi(std::size_t quante) {
    const auto fine = std::chrono::steady_clock::now() + 120s;
    while (voci().size() < quante && std::chrono::steady_clock::now() < fine) {
      std::this_thread::sleep_for(10ms);
    }
    return voci();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> voci_;
};

// Holds the first caller of the data folder (the body of the command under test) until the test
// lets it go, at the latest when the test ends (it is declared before what that body uses).
class Fermo {
 public:
  void installa(Applicazione& app) {
    auto originale = app.cartella_dati;
    app.cartella_dati = [this, originale] {
      std::unique_lock blocco(mutex_);
      if (!usato_) {
        usato_ = arrivato_ = true;
        cambiato_.notify_all();
        cambiato_.wait(blocco, [&] { return via_; });
      }
      return originale();
    };
  }
  bool attendi_arrivo() {
    std::unique_lock blocco(mutex_);
    return cambiato_.wait_for(blocco, 120s, [&] { return arrivato_; });
  }
  void lascia() {
    std::lock_guard blocco(mutex_);
    via_ = true;
    cambiato_.notify_all();
  }
  ~Fermo() { lascia(); }

 private:
  std::mutex mutex_;
  std::condition_variable cambiato_;
  bool usato_ = false, arrivato_ = false, via_ = false;
};

// A configured user with one file in a source folder.
struct Utente {
  Utente() : p(t / "dati") {
    file = t.scrivi("casa/Scaricati/fattura.pdf", "fattura");
    EXPECT_TRUE(records::scrivi_impostazioni(
        p.dati,
        {{(t / "casa" / "Scaricati").string()}, false, destinazione.string(), false, false}));
  }
  std::string piano() const {
    return R"({"plan":{"creato":1,"modello":{"struttura":"s","assegnazione":"a"},)"
           R"("cartelle":["Documenti"],"spostamenti":[{"origine":)" +
           prova::testo_json(file.string()) +
           R"(,"destinazione":"Documenti","motivo":"m"}],"da_rivedere":0}})";
  }
  void avvia(const std::string& comando, const std::string& args) {
    auto valore = json::analizza(args);
    ASSERT_TRUE(valore) << args;
    ASSERT_TRUE(gestisci_comando(
        p.app, comando, ArgomentiComando(*valore),
        [d = &diario](Risposta r) { d->scrivi(r ? "ok " + *r : "err " + r.error()); }));
  }
  void esci() {
    on_tray_menu_event(p.app, "esci", {{}, {}, [d = &diario] { d->scrivi("esci"); }});
  }
  void chiudi_finestra(TrayVisto visto) {
    on_window_close_request(
        p.app, visto,
        {[d = &diario] { d->scrivi("nascondi"); }, [d = &diario] { d->scrivi("esci"); }});
  }
  // The two ways out: "Esci" in the tray menu, and closing the window where no tray shows it.
  void esci_per(bool dalla_finestra) {
    if (dalla_finestra) {
      chiudi_finestra({});
    } else {
      esci();
    }
  }
  prova::CartellaProva t;
  prova::AppComandi p;
  stdfs::path file;
  stdfs::path spostato = t / "casa" / "Ordinati" / "Documenti" / "fattura.pdf";
  stdfs::path destinazione = t / "casa" / "Ordinati";
  Diario diario;
};

const std::string CHIUSURA = std::string("err ") + USCITA_IN_CORSO;

TEST(Uscita, EsciAttendeLaCorsaELAnnullamentoFinoAllaRisposta) {
  const std::pair<std::string, bool> casi[] = {{"esegui_piano", false},
                                               {"annulla_ultimo", false},
                                               {"esegui_piano", true},
                                               {"annulla_ultimo", true}};
  for (const auto& [comando, dalla_finestra] : casi) {
    SCOPED_TRACE(comando + (dalla_finestra ? ", window closed without a tray" : ", Esci"));
    Fermo fermo;
    Utente u;
    const bool annulla = comando == "annulla_ultimo";
    if (annulla) {
      ASSERT_TRUE(prova::chiama(u.p.app, "esegui_piano", u.piano()));
    }
    const std::string args = annulla ? "{}" : u.piano();
    fermo.installa(u.p.app);

    u.avvia(comando, args);
    ASSERT_TRUE(fermo.attendi_arrivo());
    u.esci_per(dalla_finestra);
    u.esci_per(dalla_finestra);  // a second choice while waiting changes nothing
    u.avvia(comando, args);      // queued behind the first: it must not begin after "Esci"
    EXPECT_TRUE(u.diario.voci().empty()) << "the program must not end in the middle";
    fermo.lascia();

    auto voci = u.diario.attendi(3);
    ASSERT_EQ(voci.size(), 3u);
    EXPECT_TRUE(voci[0].starts_with(annulla ? R"(ok {"ripristinati":1,)" : R"(ok {"spostati":1,)"))
        << voci[0];
    EXPECT_EQ(voci[1], "esci");
    EXPECT_EQ(voci[2], CHIUSURA);
    EXPECT_EQ(stdfs::exists(u.file), annulla);
    EXPECT_EQ(stdfs::exists(u.spostato), !annulla);
  }
}

TEST(Uscita, UnGiroNonTrattieneIlProgramma) {
  Fermo fermo;
  Utente u;
  fermo.installa(u.p.app);
  u.avvia("esegui_incrementale", "{}");
  ASSERT_TRUE(fermo.attendi_arrivo());
  u.esci();
  EXPECT_EQ(u.diario.voci(), std::vector<std::string>{"esci"});
  u.avvia("esegui_piano", u.piano());
  EXPECT_EQ(u.diario.attendi(2), (std::vector<std::string>{"esci", CHIUSURA}));
  EXPECT_TRUE(stdfs::exists(u.file));
  fermo.lascia();
  EXPECT_EQ(u.diario.attendi(3).size(), 3u);  // the pass answers before the fixture goes
}

TEST(Uscita, SenzaComandiInCorsoEsceSubitoEUnaVoltaSola) {
  Utente u;
  ASSERT_TRUE(prova::chiama(u.p.app, "esegui_piano", u.piano()));
  // The run lets go of its count just after its reply; the command thread takes one job at a
  // time, so once a later short command has answered the run has wholly ended.
  ASSERT_TRUE(prova::chiama(u.p.app, "carica_impostazioni"));
  u.esci();
  u.esci();
  EXPECT_EQ(u.diario.voci(), std::vector<std::string>{"esci"});
}

TEST(Uscita, LaChiusuraNascondeLaFinestraSoloDoveUnTrayMostraLIcona) {
  struct Caso {
    TrayVisto visto;
    bool esce;
  };
  // Item connected to the watcher, host registered with it, icon embedded in the older tray.
  const Caso casi[] = {
      {{false, false, false}, true}, {{true, false, false}, true},
      {{false, true, false}, true},  // a host, but the icon never reached the watcher
      {{true, true, false}, false},  {{false, false, true}, false},
      {{false, true, true}, false},
  };
  for (const auto& c : casi) {
    const auto si = [](bool b) { return b ? "yes" : "no"; };
    SCOPED_TRACE(std::string("item ") + si(c.visto.item_collegato) + ", host " +
                 si(c.visto.host_registrato) + ", embedded icon " + si(c.visto.icona_incastonata));
    Utente u;
    EXPECT_EQ(tray_mostra_icona(c.visto), !c.esce);
    u.chiudi_finestra(c.visto);
    EXPECT_EQ(u.diario.voci(), std::vector<std::string>{c.esce ? "esci" : "nascondi"});
    // A hidden window leaves the program as it was: a run still begins.
    u.avvia("esegui_piano", u.piano());
    const auto voci = u.diario.attendi(2);
    ASSERT_EQ(voci.size(), 2u);
    if (c.esce) {
      EXPECT_EQ(voci[1], CHIUSURA);
    } else {
      EXPECT_TRUE(voci[1].starts_with(R"(ok {"spostati":1,)")) << voci[1];
    }
    EXPECT_EQ(stdfs::exists(u.spostato), !c.esce);
  }
}

}  // namespace
}  // namespace velmasta::lib
