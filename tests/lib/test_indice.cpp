// The search commands and the rebuild of the search index, alone and beside moving operations.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "chiamata.hpp"
#include "lib/indice_state.hpp"
#include "organizer/file_piano.hpp"
#include "platform/flag.hpp"
#include "records/impostazioni.hpp"
#include "search/indice.hpp"

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;
using prova::chiama;

// The drive roots of a rebuild, handed over only when the test lets them go, so that the
// rebuild can be held in the middle.
struct RadiciTrattenute {
  explicit RadiciTrattenute(std::vector<std::string> r) : radici(std::move(r)) {}
  std::function<std::vector<std::string>()> funzione() {
    // The returned function announces each call through "chieste" and then blocks until "via" is
    // set. Both are single-use promises, so it may be called only once, and the object must
    // outlive that call.
    return [this] {
      chieste.set_value();
      via.get_future().wait();
      return radici;
    };
  }
  std::vector<std::string> radici;
  std::promise<void> chieste, via;
};

TEST(Ricerca, DopoLAggiornamentoEConFiltri) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("disco/Fatture/fattura marzo.pdf", "f");
  t.scrivi("disco/foto fattura.jpg", "j");
  const std::string disco = (t / "disco").string();
  p.app.radici_unita = [disco] { return std::vector<std::string>{disco}; };
  // Before any rebuild the search finds nothing.
  EXPECT_EQ(chiama(p.app, "cerca_file", R"({"query":"fattura","filtri":{}})"), "[]");
  // A rebuild returns the number of files indexed, here the two under the drive root.
  EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), "2");
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
  auto tutte = *json::analizza(*chiama(p.app, "cerca_file", R"({"query":"fattura","filtri":{}})"));
  EXPECT_EQ(tutte.size(), 2u);
  auto immagini = *json::analizza(
      *chiama(p.app, "cerca_file", R"({"query":"FATTURA","filtri":{"categorie":["immagini"]}})"));
  ASSERT_EQ(immagini.size(), 1u);
  EXPECT_EQ(immagini[0].at("path"), disco + "/foto fattura.jpg");
  EXPECT_EQ(immagini[0].at("categoria"), "immagini");
  auto stato = *json::analizza(*chiama(p.app, "stato_indice_ricerca"));
  EXPECT_EQ(stato.at("conteggio"), 2);
  EXPECT_EQ(stato.at("in_aggiornamento"), false);
  EXPECT_EQ(stato.at("datato"), false);
  EXPECT_TRUE(stdfs::exists(p.dati / "indice_ricerca.json"));
}

TEST(StatoIndice, FreschezzaASeiOre) {
  struct Caso {
    const char* nome;
    std::optional<search::StatoIndiceFile> stato;
    std::uint64_t adesso;
    std::string atteso;
  };
  // A state is stale when marked, or when at least 21601 seconds have passed since it was saved.
  // Exactly 21600 s is still fresh, a save time in the future is fresh, and a clock reading 0 also
  // yields fresh. With no state, the count is 0, the time is null and it is stale.
  const std::vector<Caso> casi = {
      {"nessuno stato", std::nullopt, 1'000'000,
       R"({"conteggio":0,"aggiornato_il":null,"in_aggiornamento":false,"datato":true})"},
      {"21600 s", search::StatoIndiceFile{1'000'000, false}, 1'021'600,
       R"({"conteggio":0,"aggiornato_il":1000000,"in_aggiornamento":false,"datato":false})"},
      {"21601 s", search::StatoIndiceFile{1'000'000, false}, 1'021'601,
       R"({"conteggio":0,"aggiornato_il":1000000,"in_aggiornamento":false,"datato":true})"},
      {"nel futuro", search::StatoIndiceFile{2'000'000, false}, 1'000'000,
       R"({"conteggio":0,"aggiornato_il":2000000,"in_aggiornamento":false,"datato":false})"},
      {"segnato", search::StatoIndiceFile{1'000'000, true}, 1'000'001,
       R"({"conteggio":0,"aggiornato_il":1000000,"in_aggiornamento":false,"datato":true})"},
      {"orologio prima del 1970", search::StatoIndiceFile{1'000'000, false}, 0,
       R"({"conteggio":0,"aggiornato_il":1000000,"in_aggiornamento":false,"datato":false})"},
  };
  for (const auto& c : casi) {
    prova::CartellaProva t;
    prova::AppComandi p(t / "dati");
    // The case is captured by value, so the clock stays valid after each loop turn.
    p.app.orologio = [c] { return c.adesso; };
    if (c.stato) {
      ASSERT_TRUE(search::salva_stato_indice(p.dati, *c.stato));
    }
    EXPECT_EQ(chiama(p.app, "stato_indice_ricerca"), c.atteso) << c.nome;
  }
}

TEST(Ricerca, BloccoAvvelenato) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // An exception thrown inside usa leaves the index lock poisoned for every later user.
  try {
    (void)indice_state(p.app)->usa(
        [](search::IndiceRicerca&) -> int { throw std::runtime_error("fallito dentro"); });
  } catch (const std::runtime_error&) {
  }
  // Search, status and rebuild all report the same poisoned-lock error, and the rebuild still
  // leaves the update flag free.
  const auto avvelenato = errore("poisoned lock: another task failed inside");
  EXPECT_EQ(chiama(p.app, "cerca_file", R"({"query":"x","filtri":{}})"), avvelenato);
  EXPECT_EQ(chiama(p.app, "stato_indice_ricerca"), avvelenato);
  p.app.radici_unita = [] { return std::vector<std::string>{}; };
  EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), avvelenato);
  EXPECT_TRUE(stdfs::exists(p.dati / "indice_ricerca.json"));
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
}

TEST(AggiornaIndice, SecondoRifiutatoSubitoMentreIlPrimoGira) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  t.scrivi("disco/a.pdf", "a");
  RadiciTrattenute radici({(t / "disco").string()});
  p.app.radici_unita = radici.funzione();
  auto primo = prova::avvia(p.app, "aggiorna_indice_ricerca");
  radici.chieste.get_future().wait();
  // The refusal comes from the caller's thread, without waiting for the first rebuild.
  auto secondo = prova::avvia(p.app, "aggiorna_indice_ricerca");
  // The second call must already be finished before the first is released.
  ASSERT_TRUE(secondo->pronta());
  EXPECT_EQ(secondo->attendi(), errore("Aggiornamento indice già in corso."));
  EXPECT_EQ(chiama(p.app, "stato_indice_ricerca"),
            R"({"conteggio":0,"aggiornato_il":null,"in_aggiornamento":true,"datato":true})");
  EXPECT_FALSE(primo->pronta());
  radici.via.set_value();
  EXPECT_EQ(primo->attendi(), "1");
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
  EXPECT_TRUE(chiama(p.app, "stato_indice_ricerca")->starts_with(R"({"conteggio":1,)"));
}

TEST(AggiornaIndice, UnAnnullamentoDuranteLAggiornamentoLoLasciaDatato) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  const std::string origine = t.scrivi("casa/Scaricati/a.pdf", "a").string();
  const std::string dest = (t / "casa" / "Ordinati").string();
  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{(t / "casa" / "Scaricati").string()}, false, dest, true, true}));
  ASSERT_TRUE(chiama(
      p.app, "esegui_piano",
      json::scrivi_compatto(
          json::Valore{{"plan",
                        {{"creato", 1},
                         {"modello", {{"struttura", "s"}, {"assegnazione", "a"}}},
                         {"cartelle", {"Documenti"}},
                         {"spostamenti",
                          {{{"origine", origine}, {"destinazione", "Documenti"}, {"motivo", "m"}}}},
                         {"da_rivedere", 0}}}})));
  RadiciTrattenute radici({(t / "casa").string()});
  p.app.radici_unita = radici.funzione();
  auto aggiornamento = prova::avvia(p.app, "aggiorna_indice_ricerca");
  radici.chieste.get_future().wait();
  // The undo runs while the rebuild is parked after reading its roots.
  EXPECT_EQ(chiama(p.app, "annulla_ultimo"), R"({"ripristinati":1,"conflitti":[]})");
  radici.via.set_value();
  EXPECT_EQ(aggiornamento->attendi(), "1");
  auto stato = search::carica_stato_indice(p.dati);
  ASSERT_TRUE(stato);
  // The rebuild completes and saves a time, but the mark left by the undo during the rebuild is
  // kept, so the index stays stale.
  EXPECT_TRUE(stato->datato);
  EXPECT_NE(stato->aggiornato_il, 0u);
}

TEST(AggiornaIndice, UnPassaggioInCorsoLoLasciaDatato) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  p.app.radici_unita = [] { return std::vector<std::string>{}; };
  {
    auto guardia = GuardiaVelmasto::prendi();
    ASSERT_TRUE(guardia);
    // A rebuild during a running plan still completes, counting 0 here, but saves its state as
    // stale.
    EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), "0");
  }
  EXPECT_TRUE(search::carica_stato_indice(p.dati)->datato);
  EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), "0");
  // Run again with no plan in progress, the same rebuild clears the mark.
  EXPECT_FALSE(search::carica_stato_indice(p.dati)->datato);
}

TEST(AggiornaIndice, FallitoLasciaLIndiceVecchioELaBandieraLibera) {
  prova::CartellaProva t;
  t.scrivi("file", "x");
  // The data folder would lie under a regular file, so creating it fails with ENOTDIR.
  prova::AppComandi p(t / "file" / "dati");
  p.app.radici_unita = [] { return std::vector<std::string>{}; };
  EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), errore("Not a directory (os error 20)"));
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
  // A failure to find the data folder is passed back as is, and the update flag is freed in both
  // failures.
  p.app.cartella_dati = []() -> Esito<stdfs::path> {
    return errore("cartella dati non trovata: prova");
  };
  EXPECT_EQ(chiama(p.app, "aggiorna_indice_ricerca"), errore("cartella dati non trovata: prova"));
  EXPECT_FALSE(INDICE_IN_AGGIORNAMENTO.load());
}

}  // namespace
}  // namespace velmasta::lib
