// The command driver end to end: a first organising run, its undo and a search, through the
// program's own table in a process of its own, against the stub model server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "base/json.hpp"
#include "organizer/file_in_uso.hpp"
#include "organizer/file_piano.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "support/cartella_prova.hpp"
#include "support/server_stub.hpp"

extern char** environ;

namespace velmasta::lib {
namespace {

namespace stdfs = std::filesystem;

// The driver with its standard input and output on pipes and its standard error in a file.
class Driver {
 public:
  Driver(const std::map<std::string, std::string>& ambiente, const stdfs::path& errori,
         std::vector<std::string> argomenti = {})
      : errori_(errori) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in[0], 0);
    posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
    posix_spawn_file_actions_addopen(&azioni, 2, errori.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> righe;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string v = *e;
      if (!ambiente.contains(v.substr(0, v.find('=')))) righe.push_back(v);
    }
    for (const auto& [nome, valore] : ambiente) righe.push_back(nome + "=" + valore);
    std::vector<char*> envp;
    for (auto& r : righe) envp.push_back(r.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(VELMASTA_COMANDI)};
    for (auto& a : argomenti) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, VELMASTA_COMANDI, &azioni, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&azioni);
    ::close(in[0]);
    ::close(out[1]);
    scrittura_ = in[1];
    lettura_ = out[0];
  }

  ~Driver() {
    if (scrittura_ >= 0) ::close(scrittura_);
    if (pid_ > 0) {
      // End of input ends the driver; a broken one is not waited for forever.
      for (int i = 0; i < 1200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(100'000);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (lettura_ >= 0) ::close(lettura_);
  }

  // One call: the line written, the answer line read back.
  json::Valore chiama(const json::Valore& messaggio) {
    std::string riga = json::scrivi_compatto(messaggio) + "\n";
    if (::write(scrittura_, riga.data(), riga.size()) != static_cast<ssize_t>(riga.size())) {
      ADD_FAILURE() << "scrittura fallita";
      return {};
    }
    std::string risposta = leggi_riga();
    auto v = json::analizza(risposta);
    EXPECT_TRUE(v) << risposta;
    return v.value_or(json::Valore());
  }

  std::string errori() const { return prova::leggi(errori_); }

  // Waits until the driver has written the text on standard error, as it does for what happens
  // beside the calls (a background pass's notification); false only for a broken driver.
  bool attendi_errori(const std::string& testo) const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (errori().find(testo) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  std::string leggi_riga() {
    for (;;) {
      if (auto fine = letto_.find('\n'); fine != std::string::npos) {
        std::string riga = letto_.substr(0, fine);
        letto_.erase(0, fine + 1);
        return riga;
      }
      pollfd p{lettura_, POLLIN, 0};
      if (::poll(&p, 1, 120'000) <= 0) {
        ADD_FAILURE() << "nessuna risposta dal driver";
        return {};
      }
      char buf[65536];
      ssize_t n = ::read(lettura_, buf, sizeof buf);
      if (n <= 0) {
        ADD_FAILURE() << "il driver ha chiuso l'uscita";
        return {};
      }
      letto_.append(buf, static_cast<std::size_t>(n));
    }
  }

  stdfs::path errori_;
  pid_t pid_ = -1;
  int scrittura_ = -1;
  int lettura_ = -1;
  std::string letto_;
};

json::Valore cmd(const std::string& nome, json::Valore args = json::Valore::object()) {
  return {{"cmd", nome}, {"args", std::move(args)}};
}

// A user's machine in the test's folder: the data folder under "xdg", the model the stub, the
// whole computer the folder "casa".
std::map<std::string, std::string> ambiente(const prova::CartellaProva& t,
                                            const prova::ServerStub& server) {
  return {{"XDG_DATA_HOME", (t / "xdg").string()},
          {"HOME", t.radice().string()},
          {"XDG_CONFIG_HOME", (t / "config").string()},
          {"VELMASTA_API_URL", server.url()},
          {"VELMASTA_API_TOKEN", "segreto"},
          {"VELMASTA_RADICI", (t / "casa").string()}};
}

json::Valore profilo_prova() {
  return {{"occupazione", "Grafica"}, {"uso_pc", "lavoro"},
          {"ha_clienti", false},      {"raggruppa_per", {"tipo"}},
          {"tipi_file", {"pdf"}},     {"cartelle_pilastro", {"Foto"}},
          {"separa_per_data", "no"},  {"dettaglio_cartelle", "medio"},
          {"lingua_nomi", "it"},      {"escludi", json::Valore::array()}};
}

mode_t modo(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

mode_t maschera() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

TEST(Driver, PrimoVelmastoAnnullamentoERicerca) {
  prova::CartellaProva t;
  const stdfs::path casa = t / "casa";
  const std::string fattura = t.scrivi("casa/Scaricati/fattura marzo.pdf", "%PDF-1.4").string();
  const std::string foto = t.scrivi("casa/Scaricati/mare.jpg", "jpeg").string();
  const std::string dest = (casa / "Ordinati").string();
  const stdfs::path dati = t / "xdg" / "com.velmasta.app";
  prova::ServerStub server({
      prova::risposta_strumento("progetta_struttura",
                                R"({"cartelle":[{"percorso":"Documenti","descrizione":"d"},)"
                                R"({"percorso":"Foto/Mare","descrizione":"f"}]})"),
      prova::risposta_strumento("assegna_file", R"({"assegnazioni":[{"path":")" + fattura +
                                                    R"(","destinazione":"Documenti"},{"path":")" +
                                                    foto + R"(","destinazione":"Foto/Mare"}]})"),
  });
  Driver d(ambiente(t, server), t / "errori.txt");
  const json::Valore profilo = profilo_prova();
  EXPECT_EQ(d.chiama(cmd("save_profile", {{"profile", profilo}})),
            json::Valore({{"ok", (dati / "profile.json").string()}}));
  EXPECT_EQ(d.chiama(cmd("salva_cartelle", {{"impostazioni",
                                             {{"sorgenti", {(casa / "Scaricati").string()}},
                                              {"tutto_il_pc", false},
                                              {"destinazione", dest}}}})),
            json::Valore({{"ok", (dati / "impostazioni.json").string()}}));

  auto scansione = d.chiama(cmd("scan_ambito"));
  ASSERT_EQ(scansione.at("ok").size(), 2u);
  EXPECT_EQ(d.chiama(cmd("save_index", {{"files", scansione.at("ok")}})),
            json::Valore({{"ok", (dati / "index.json").string()}}));
  EXPECT_TRUE(stdfs::exists(dati / "index.json"));

  auto piano = d.chiama(cmd("build_plan", {{"profile", profilo}}));
  ASSERT_TRUE(piano.contains("ok")) << piano.dump();
  ASSERT_EQ(piano.at("ok").at("spostamenti").size(), 2u);

  auto run = d.chiama(cmd("esegui_piano", {{"plan", piano.at("ok")}}));
  ASSERT_TRUE(run.contains("ok")) << run.dump();
  EXPECT_EQ(run.at("ok").at("spostati"), 2);
  EXPECT_EQ(prova::leggi(casa / "Ordinati" / "Documenti" / "fattura marzo.pdf"), "%PDF-1.4");
  EXPECT_EQ(prova::leggi(casa / "Ordinati" / "Foto" / "Mare" / "mare.jpg"), "jpeg");
  EXPECT_FALSE(stdfs::exists(fattura));
  // The user's folders are made as the user makes folders.
  EXPECT_EQ(modo(casa / "Ordinati" / "Foto" / "Mare"), 0777u & ~maschera());

  auto stato = d.chiama(cmd("stato_diario")).at("ok");
  EXPECT_EQ(stato.at("annullabile"), true);
  EXPECT_EQ(stato.at("ultimo").at("spostati"), 2);
  auto storico = d.chiama(cmd("storico_movimenti")).at("ok");
  ASSERT_EQ(storico.size(), 1u);
  EXPECT_EQ(storico[0].at("id_run"), run.at("ok").at("id_run"));

  EXPECT_EQ(d.chiama(cmd("annulla_ultimo")),
            json::Valore::parse(R"({"ok":{"ripristinati":2,"conflitti":[]}})"));
  EXPECT_EQ(prova::leggi(fattura), "%PDF-1.4");
  EXPECT_TRUE(stdfs::exists(foto));
  EXPECT_FALSE(stdfs::exists(casa / "Ordinati" / "Foto"));

  EXPECT_EQ(d.chiama(cmd("aggiorna_indice_ricerca")), json::Valore({{"ok", 2}}));
  auto trovati =
      d.chiama(cmd("cerca_file", {{"query", "fattura"}, {"filtri", json::Valore::object()}}));
  ASSERT_EQ(trovati.at("ok").size(), 1u);
  EXPECT_EQ(trovati.at("ok")[0].at("path"), fattura);

  EXPECT_EQ(d.chiama(cmd("rivela_in_cartella", {{"path", fattura}})),
            json::Valore({{"ok", nullptr}}));
  EXPECT_EQ(d.chiama(cmd("nessuno")), json::Valore({{"err", "Command nessuno not found"}}));
  EXPECT_NE(d.errori().find("rivela: " + fattura + "\n"), std::string::npos) << d.errori();
  EXPECT_EQ(server.ricevute().size(), 2u);

  // Everything the program keeps is the user's alone, the folder above the data folder too.
  EXPECT_EQ(modo(t / "xdg"), 0700u & ~maschera());
  EXPECT_EQ(modo(dati), 0700u & ~maschera());
  std::size_t file = 0;
  for (const auto& e : stdfs::directory_iterator(dati)) {
    EXPECT_TRUE(e.is_regular_file()) << e.path();
    EXPECT_EQ(modo(e.path()), 0600u) << e.path();
    ++file;
  }
  EXPECT_GE(file, 6u);
}

// A source that is a link to the data folder (~/archivio pointing at it): a first run and three
// passes tidy the user's files once and leave every store of the program where it is.
TEST(Driver, CartellaDatiCollegataInUnaSorgente) {
  prova::CartellaProva t;
  const stdfs::path casa = t / "casa";
  const stdfs::path dati = t / "xdg" / "com.velmasta.app";
  const stdfs::path archivio = casa / "archivio";
  const std::string fattura = t.scrivi("casa/Scaricati/fattura.pdf", "%PDF-1.4").string();
  const std::string nuovo = (casa / "Scaricati" / "nuovo.pdf").string();
  const std::string dest = (casa / "Ordinati").string();
  stdfs::create_directories(dati);
  stdfs::create_directory_symlink(dati, archivio);
  auto assegna = [](const std::vector<std::string>& percorsi) {
    json::Valore a = json::Valore::array();
    for (const auto& p : percorsi) a.push_back({{"path", p}, {"destinazione", "Documenti"}});
    return json::scrivi_compatto(json::Valore{{"assegnazioni", a}});
  };
  // The last answer, for every later request, would also place the program's own stores.
  std::vector<std::string> da_piazzare = {nuovo};
  for (auto* f : {"impostazioni.json", "profile.json", "diario.json", "struttura.json",
                  "index.json", "indice_ricerca.stato.json"}) {
    da_piazzare.push_back((archivio / f).string());
    da_piazzare.push_back((dati / f).string());
  }
  prova::ServerStub server({
      prova::risposta_strumento("progetta_struttura",
                                R"({"cartelle":[{"percorso":"Documenti","descrizione":"d"}]})"),
      prova::risposta_strumento("assegna_file", assegna({fattura})),
      prova::risposta_strumento("assegna_file", assegna(da_piazzare)),
  });
  Driver d(ambiente(t, server), t / "errori.txt");
  const json::Valore profilo = profilo_prova();
  ASSERT_TRUE(d.chiama(cmd("save_profile", {{"profile", profilo}})).contains("ok"));
  // The watch stays off, so that only the passes asked for here run.
  ASSERT_TRUE(d.chiama(cmd("cambia_sorveglianza", {{"attiva", false}})).contains("ok"));
  auto salvato = d.chiama(
      cmd("salva_cartelle", {{"impostazioni",
                              {{"sorgenti", {(casa / "Scaricati").string(), archivio.string()}},
                               {"tutto_il_pc", false},
                               {"destinazione", dest}}}}));
  ASSERT_TRUE(salvato.contains("ok")) << salvato.dump();

  auto scansione = d.chiama(cmd("scan_ambito"));
  ASSERT_EQ(scansione.at("ok").size(), 1u) << scansione.dump();
  EXPECT_EQ(scansione.at("ok")[0].at("path"), fattura);
  ASSERT_TRUE(d.chiama(cmd("save_index", {{"files", scansione.at("ok")}})).contains("ok"));
  auto piano = d.chiama(cmd("build_plan", {{"profile", profilo}}));
  ASSERT_TRUE(piano.contains("ok")) << piano.dump();
  auto run = d.chiama(cmd("esegui_piano", {{"plan", piano.at("ok")}}));
  ASSERT_TRUE(run.contains("ok")) << run.dump();
  EXPECT_EQ(run.at("ok").at("spostati"), 1);

  t.scrivi("casa/Scaricati/nuovo.pdf", "%PDF-1.5");
  // A pass leaves a file written moments ago where it is, and the stores the run has just
  // written would pass unseen for the same reason: let all of them settle first.
  std::this_thread::sleep_for(organizer::ATTESA_STABILE + std::chrono::milliseconds(500));
  std::vector<json::Valore> spostati;
  for (int giro = 0; giro < 3; ++giro) {
    auto r = d.chiama(cmd("esegui_incrementale"));
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_TRUE(r.at("ok").at("falliti").empty()) << r.dump();
    spostati.push_back(r.at("ok").at("spostati"));
  }
  EXPECT_EQ(spostati, (std::vector<json::Valore>{1, 0, 0}));
  EXPECT_EQ(prova::leggi(casa / "Ordinati/Documenti/nuovo.pdf"), "%PDF-1.5");
  std::vector<std::string> ordinati;
  for (const auto& e : stdfs::recursive_directory_iterator(casa / "Ordinati")) {
    if (e.is_regular_file()) ordinati.push_back(e.path().filename().string());
  }
  std::sort(ordinati.begin(), ordinati.end());
  EXPECT_EQ(ordinati, (std::vector<std::string>{"fattura.pdf", "nuovo.pdf"}));
  for (auto* f : {"impostazioni.json", "profile.json", "diario.json", "struttura.json"}) {
    EXPECT_TRUE(stdfs::is_regular_file(dati / f)) << f;
  }
  // The passes after the first found nothing to ask the model about.
  EXPECT_EQ(server.ricevute().size(), 3u);
  // Both runs are in the journal.
  EXPECT_EQ(d.chiama(cmd("storico_movimenti")).at("ok").size(), 2u);
}

// The model down, every request answered 503: the start-up's background pass tells the user it
// could not finish, with the client's error, and the dashboard's pass fails with that error;
// the new file stays where it is.
TEST(Driver, ConIlModelloGiuIlGiroFallisceEDiceIlPerche) {
  prova::CartellaProva t;
  const stdfs::path casa = t / "casa";
  const stdfs::path fattura = t.scrivi("casa/Scaricati/fattura.pdf", "%PDF-1.4");
  const std::string dest = (casa / "Ordinati").string();
  // A user past the first run, with the watch off so that only the passes asked for here run.
  prova::AppProva utente(t / "xdg" / "com.velmasta.app");
  ASSERT_TRUE(records::salva_profilo(
      utente.app, records::deserializza_profilo_valore(profilo_prova()).value()));
  ASSERT_TRUE(records::scrivi_impostazioni(
      utente.dati, {{(casa / "Scaricati").string()}, false, dest, true, false}));
  ASSERT_TRUE(organizer::salva_struttura(utente.dati, {{"Documenti"}, dest, 1}));
  prova::ServerStub server({prova::risposta_http(503, "Service Unavailable", "giù")});
  // A pass leaves a file written moments ago where it is.
  std::this_thread::sleep_until(prova::ultimo_cambio(fattura) + organizer::ATTESA_STABILE);

  Driver d(ambiente(t, server), t / "errori.txt", {"--hidden"});
  const std::string errore = "HTTP 503 Service Unavailable: giù";
  const std::string avviso =
      "notifica: Velmasta: Velmasta non è riuscito a completare il giro. " + errore + "\n";
  ASSERT_TRUE(d.attendi_errori(avviso)) << d.errori();
  EXPECT_EQ(d.chiama(cmd("esegui_incrementale")), json::Valore({{"err", errore}}));
  // Each pass: the name request and the content request, each tried three times.
  EXPECT_EQ(server.ricevute().size(), 12u);
  EXPECT_EQ(prova::leggi(fattura), "%PDF-1.4");
  EXPECT_FALSE(stdfs::exists(dest));
  // The dashboard's pass shows its error on the page, not as a notification.
  const auto errori = d.errori();
  EXPECT_EQ(errori.find(avviso), errori.rfind(avviso)) << errori;
}

}  // namespace
}  // namespace velmasta::lib
