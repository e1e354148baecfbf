// The command table: names, argument errors, and where the replies come from.

#include <gtest/gtest.h>

#include <thread>

#include "chiamata.hpp"
#include "records/impostazioni.hpp"

namespace velmasta::lib {
namespace {

using prova::chiama;

// The 31 command names the table must accept; the first test checks the count.
const std::vector<std::string> NOMI = {"carica_impostazioni",
                                       "salva_cartelle",
                                       "stato_notifiche",
                                       "imposta_notifiche",
                                       "stato_sorveglianza",
                                       "cambia_sorveglianza",
                                       "stato_sorveglianza_reale",
                                       "load_profile",
                                       "save_profile",
                                       "onboarding_completo",
                                       "abilita_autostart",
                                       "disabilita_autostart",
                                       "stato_autostart",
                                       "scan_paths",
                                       "scan_ambito",
                                       "list_drives",
                                       "save_index",
                                       "build_plan",
                                       "save_plan",
                                       "esegui_piano",
                                       "annulla_ultimo",
                                       "esegui_incrementale",
                                       "stato_diario",
                                       "storico_movimenti",
                                       "estensioni_non_sistemate",
                                       "cerca_file",
                                       "stato_indice_ricerca",
                                       "aggiorna_indice_ricerca",
                                       "apri_file",
                                       "rivela_in_cartella",
                                       "apri_sito_quorlex"};

// A handle whose data folder cannot be resolved, so that no command touches a disk.
Applicazione senza_dati() {
  // The data-folder hook always fails, so commands that need data answer with an error instead of
  // touching a disk.
  prova::AppComandi p("/nessuna");
  p.app.cartella_dati = []() -> Esito<std::filesystem::path> {
    return errore("cartella dati non trovata: prova");
  };
  return p.app;
}

// Each command started with no arguments must reply exactly once, whether it fails on its
// arguments or on the data folder.
TEST(Tabella, OgniNomeRispondeUnaVolta) {
  ASSERT_EQ(NOMI.size(), 31u);
  Applicazione app = senza_dati();
  for (const auto& nome : NOMI) {
    auto attesa = prova::avvia(app, nome);
    ASSERT_TRUE(attesa) << nome;
    attesa->attendi();
    EXPECT_EQ(attesa->risposte(), 1) << nome;
  }
}

// Names must match exactly: a different case, a trailing space, a prefix, an empty name or a
// plugin-style name all give no started command.
TEST(Tabella, NomiSconosciuti) {
  Applicazione app = senza_dati();
  for (std::string nome : {"Carica_impostazioni", "carica_impostazioni ", "CARICA_IMPOSTAZIONI", "",
                           "carica", "plugin:dialog|open"}) {
    EXPECT_EQ(prova::avvia(app, nome), nullptr) << nome;
  }
}

// One refused call: the command, its raw JSON arguments and the exact error text.
struct CasoArgomento {
  std::string comando;
  std::string args;
  std::string atteso;
};

TEST(Tabella, ArgomentiMancantiOSbagliati) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // Errors name the argument and the command and then say missing key or wrong type; with "filtri"
  // of the wrong type and "query" missing, the missing "query" is reported because it comes first;
  // a JSON array counts as missing every key.
  const std::vector<CasoArgomento> casi = {
      {"imposta_notifiche", "{}",
       "invalid args `attive` for command `imposta_notifiche`: command imposta_notifiche "
       "missing required key attive"},
      {"imposta_notifiche", R"({"attive":"true"})",
       "invalid args `attive` for command `imposta_notifiche`: invalid type: string \"true\", "
       "expected a boolean"},
      {"cambia_sorveglianza", R"({"attiva":1})",
       "invalid args `attiva` for command `cambia_sorveglianza`: invalid type: integer `1`, "
       "expected a boolean"},
      {"apri_file", R"({"path":null})",
       "invalid args `path` for command `apri_file`: invalid type: null, expected a string"},
      {"scan_paths", R"({"roots":["/a",2]})",
       "invalid args `roots` for command `scan_paths`: invalid type: integer `2`, expected a "
       "string"},
      {"save_index", R"({"files":{}})",
       "invalid args `files` for command `save_index`: invalid type: map, expected a sequence"},
      {"cerca_file", R"({"query":"x"})",
       "invalid args `filtri` for command `cerca_file`: command cerca_file missing required key "
       "filtri"},
      // The first argument in the table's order is the one reported.
      {"cerca_file", R"({"filtri":3})",
       "invalid args `query` for command `cerca_file`: command cerca_file missing required key "
       "query"},
      {"esegui_piano", "[]",
       "invalid args `plan` for command `esegui_piano`: command esegui_piano missing required "
       "key plan"},
      {"build_plan", R"({"profile":[]})",
       "invalid args `profile` for command `build_plan`: invalid type: sequence, expected struct "
       "ProfiloUtente"},
  };
  for (const auto& c : casi) {
    auto r = chiama(p.app, c.comando, c.args);
    // Every case must fail.
    ASSERT_FALSE(r) << c.comando << " " << c.args;
    EXPECT_EQ(r.error(), c.atteso);
  }
  // The refused call changed nothing.
  EXPECT_FALSE(std::filesystem::exists(p.dati / records::FILE_IMPOSTAZIONI));
}

TEST(Tabella, AppDellaPaginaIgnorato) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  // Extra keys, "app" among them, are ignored; an "app" object does not move the data folder, and
  // the reply reflects the false just set.
  EXPECT_EQ(chiama(p.app, "imposta_notifiche", R"({"app":"main","attive":false,"altro":1})"),
            "null");
  EXPECT_EQ(chiama(p.app, "stato_notifiche", R"({"app":{"cartella_dati":"/"}})"), "false");
}

TEST(Tabella, RisposteDalThreadDeiComandiInOrdine) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  auto chiamante = std::this_thread::get_id();
  std::vector<std::thread::id> fili;
  std::vector<std::string> ordine;
  std::mutex m;
  std::promise<void> finito;
  for (int i = 0; i < 20; ++i) {
    // Odd i sends true and even i sends false; twenty calls are queued without waiting.
    std::string args = std::string(R"({"attive":)") + (i % 2 ? "true" : "false") + "}";
    ASSERT_TRUE(
        gestisci_comando(p.app, "imposta_notifiche", *json::analizza(args), [&, i](Risposta r) {
          std::lock_guard b(m);
          fili.push_back(std::this_thread::get_id());
          ordine.push_back(std::to_string(i) + *r);
          if (i == 19) finito.set_value();
        }));
  }
  // Waits up to 120 s for the twentieth reply, which is the last one given that replies come in
  // order.
  ASSERT_EQ(finito.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
  std::lock_guard b(m);
  ASSERT_EQ(ordine.size(), 20u);
  // Replies come in submission order, all on one thread that is not the caller's.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ordine[i], std::to_string(i) + "null");
  for (auto id : fili) {
    EXPECT_NE(id, chiamante);
    EXPECT_EQ(id, fili.front());
  }
  // The last call (i = 19, odd) set true, so true is the final state.
  EXPECT_EQ(chiama(p.app, "stato_notifiche"), "true");
}

}  // namespace
}  // namespace velmasta::lib
