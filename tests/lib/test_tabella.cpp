// The command table: names, argument errors, and where the replies come from.

#include <gtest/gtest.h>

#include <thread>

#include "chiamata.hpp"
#include "records/impostazioni.hpp"

namespace velmasta::lib {
namespace {

using prova::chiama;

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
  prova::AppComandi p("/nessuna");
  p.app.cartella_dati = []() -> Esito<std::filesystem::path> {
    return errore("cartella dati non trovata: prova");
  };
  return p.app;
}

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

TEST(Tabella, NomiSconosciuti) {
  Applicazione app = senza_dati();
  for (std::string nome : {"Carica_impostazioni", "carica_impostazioni ", "CARICA_IMPOSTAZIONI", "",
                           "carica", "plugin:dialog|open"}) {
    EXPECT_EQ(prova::avvia(app, nome), nullptr) << nome;
  }
}

struct CasoArgomento {
  std::string comando;
  std::string args;
  std::string atteso;
};

TEST(Tabella, ArgomentiMancantiOSbagliati) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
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
    ASSERT_FALSE(r) << c.comando << " " << c.args;
    EXPECT_EQ(r.error(), c.atteso);
  }
  // The refused call changed nothing.
  EXPECT_FALSE(std::filesystem::exists(p.dati / records::FILE_IMPOSTAZIONI));
}

TEST(Tabella, AppDellaPaginaIgnorato) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  EXPECT_EQ(chiama(p.app, "imposta_notifiche", R"({"app":"main","attive":false,"altro":1})"),
            "null");
  EXPECT_EQ(chiama(p.app, "stato_notifiche", R"({"app":{"cartella_dati":"/"}})"), "false");
}

// Calls of imposta_notifiche made one after another from this thread, one per argument text:
// each reply as "{index}{text}" in the order the replies came, and the thread each came from.
struct RisposteInFila {
  std::vector<std::string> ordine;
  std::vector<std::thread::id> fili;
};
RisposteInFila in_fila(const Applicazione& app, const std::vector<std::string>& argomenti) {
  RisposteInFila out;
  std::mutex m;
  std::promise<void> finito;
  const std::size_t n = argomenti.size();
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(gestisci_comando(app, "imposta_notifiche",
                                 ArgomentiComando(*json::analizza(argomenti[i])),
                                 [&, i](Risposta r) {
                                   std::lock_guard b(m);
                                   out.fili.push_back(std::this_thread::get_id());
                                   out.ordine.push_back(std::to_string(i) + (r ? *r : r.error()));
                                   if (i + 1 == n) finito.set_value();
                                 }));
  }
  EXPECT_EQ(finito.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
  std::lock_guard b(m);
  return out;
}

// All from one thread, not the caller's.
void da_un_altro_thread(const RisposteInFila& r) {
  for (auto id : r.fili) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, r.fili.front());
  }
}

TEST(Tabella, RisposteDalThreadDeiComandiInOrdine) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  std::vector<std::string> argomenti;
  for (int i = 0; i < 20; ++i) {
    argomenti.push_back(std::string(R"({"attive":)") + (i % 2 ? "true" : "false") + "}");
  }
  auto r = in_fila(p.app, argomenti);
  ASSERT_EQ(r.ordine.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.ordine[i], std::to_string(i) + "null");
  da_un_altro_thread(r);
  EXPECT_EQ(chiama(p.app, "stato_notifiche"), "true");
}

// Arguments are read where the command runs: an argument error is answered from the command
// thread too, in its place among the calls queued before and after it.
TEST(Tabella, ErroriDegliArgomentiDalThreadDeiComandiInOrdine) {
  prova::CartellaProva t;
  prova::AppComandi p(t / "dati");
  std::vector<std::string> argomenti;
  for (int i = 0; i < 12; ++i)
    argomenti.push_back(i % 3 ? R"({"attive":true})" : R"({"attive":"no"})");
  auto r = in_fila(p.app, argomenti);
  ASSERT_EQ(r.ordine.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r.ordine[i], std::to_string(i) + (i % 3 ? "null"
                                                      : "invalid args `attive` for command "
                                                        "`imposta_notifiche`: invalid type: "
                                                        "string \"no\", expected a boolean"));
  }
  da_un_altro_thread(r);
}

}  // namespace
}  // namespace velmasta::lib
