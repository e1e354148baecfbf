#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "claude/assistente.hpp"
#include "claude/scenario.hpp"
#include "modello_giu.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/file_in_uso.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/giro_incrementale.hpp"
#include "organizer/ripristinati.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/in_volo.hpp"
#include "records/profilo.hpp"
#include "records/recupero.hpp"
#include "search/indice.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using prova::leggi;

// Places every file by name in "Documenti", except names starting with "leggi", which it
// wants to read and then puts in the new folder "Varie/Note".
class AssistenteFinto : public claude::Assistente {
 public:
  struct Conteggi {
    int nome = 0;
    int contenuto = 0;
  };
  explicit AssistenteFinto(std::shared_ptr<Conteggi> c, bool lancia = false)
      : c_(std::move(c)), lancia_(lancia) {}

  Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente&,
                                                     const claude::RiassuntoFile&) override {
    return errore("non richiesto nel giro incrementale");
  }
  Esito<std::vector<claude::EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<search::FileRecord>& file) override {
    ++c_->nome;
    if (lancia_) throw std::runtime_error("guasto");
    std::vector<claude::EsitoAssegnazione> out;
    for (const auto& f : file) {
      if (f.name.starts_with("leggi")) {
        out.push_back(claude::DaLeggere{f.path});
      } else {
        out.push_back(claude::Assegnato{f.path, "Documenti", "dal nome"});
      }
    }
    return out;
  }
  Esito<std::vector<claude::AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<claude::FileConAnteprima>& file) override {
    ++c_->contenuto;
    std::vector<claude::AssegnazioneContenuto> out;
    for (const auto& f : file) out.push_back({f.file.path, "Varie/Note", "dal contenuto"});
    return out;
  }

 private:
  std::shared_ptr<Conteggi> c_;
  bool lancia_;
};

records::ProfiloUtente profilo_prova() {
  records::ProfiloUtente p;
  p.occupazione = "Contabile";
  p.escludi = {"privato"};
  return p;
}

class GiroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sorgente = t / "Scaricati";
    destinazione = t / "Ordinati";
    stdfs::create_directories(sorgente);
    stdfs::create_directories(destinazione);
    p.app.credenziale = [this](const stdfs::path&) -> Esito<std::string> {
      ++credenziali;
      return std::string("segreto");
    };
    p.app.crea_assistente = [this](const std::string&) -> std::unique_ptr<claude::Assistente> {
      return std::make_unique<AssistenteFinto>(conteggi, lancia);
    };
  }

  void configura(bool profilo = true, bool struttura = true) {
    if (profilo) {
      ASSERT_TRUE(records::salva_profilo(p.app, profilo_prova()));
    }
    if (struttura) {
      ASSERT_TRUE(salva_struttura(p.dati, {{"Documenti", "Foto"}, destinazione.string(), 42}));
    }
    ASSERT_TRUE(records::scrivi_impostazioni(
        p.dati, {{sorgente.string()}, false, destinazione.string(), true, true}));
  }

  bool ricordo_scritto() const { return stdfs::exists(p.dati / "estensioni_sconosciute.json"); }

  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path sorgente, destinazione;
  int credenziali = 0;
  bool lancia = false;
  std::shared_ptr<AssistenteFinto::Conteggi> conteggi =
      std::make_shared<AssistenteFinto::Conteggi>();
};

TEST_F(GiroTest, SpostaIFileNuoviEFaCrescereLaStruttura) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  t.scrivi("Scaricati/leggimi.txt", "appunti");
  t.scrivi("Scaricati/strano.xyz", "?");
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 2u);
  EXPECT_TRUE(e->falliti.empty());
  EXPECT_EQ(e->id_run.rfind("run-1700000000-", 0), 0u) << e->id_run;
  EXPECT_TRUE(stdfs::exists(destinazione / "Documenti" / "fattura.pdf"));
  EXPECT_TRUE(stdfs::exists(destinazione / "Varie" / "Note" / "leggimi.txt"));
  EXPECT_TRUE(stdfs::exists(sorgente / "strano.xyz"));

  auto diario = records::leggi_diario(p.dati);
  ASSERT_TRUE(diario);
  ASSERT_EQ(diario->size(), 1u);
  EXPECT_EQ(diario->back().id_run, e->id_run);
  EXPECT_EQ(diario->back().creato, 1'700'000'000u);

  auto s = carica_struttura(p.dati);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cartelle, (std::vector<std::string>{"Documenti", "Foto", "Varie/Note"}));
  EXPECT_EQ(s->creato, 42u);
  EXPECT_EQ(s->destinazione, destinazione.string());

  auto stato = search::carica_stato_indice(p.dati);
  ASSERT_TRUE(stato);
  EXPECT_TRUE(stato->datato);

  ASSERT_EQ(p.notifiche->size(), 1u);
  EXPECT_NE((*p.notifiche)[0].corpo.find("xyz"), std::string::npos);
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
}

TEST_F(GiroTest, ConfigurazioneIncompletaNonScansiona) {
  for (auto [profilo, struttura] : {std::pair{false, true}, std::pair{true, false}}) {
    prova::CartellaProva altra;
    p = prova::AppProva(altra / "dati");
    SetUp();
    configura(profilo, struttura);
    t.scrivi("Scaricati/strano.xyz", "?");
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(*e, EsitoEsecuzione{});
    EXPECT_FALSE(ricordo_scritto());
    EXPECT_EQ(credenziali, 0);
  }
}

TEST_F(GiroTest, DestinazioneCambiata) {
  configura();
  ASSERT_TRUE(salva_struttura(p.dati, {{"Documenti"}, (t / "Altrove").string(), 1}));
  auto e = giro_incrementale(p.app);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(),
            "La cartella dove metto i file è cambiata: apri Velmasta e rifai la configurazione.");
  EXPECT_FALSE(ricordo_scritto());
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());

  // Blanks around the same folder are no change.
  ASSERT_TRUE(salva_struttura(p.dati, {{"Documenti"}, "  " + destinazione.string() + " ", 1}));
  EXPECT_TRUE(giro_incrementale(p.app));
}

TEST_F(GiroTest, DestinazioneInConflittoTaceENonFaNulla) {
  configura();
  ASSERT_TRUE(records::scrivi_impostazioni(
      p.dati, {{t.radice().string()}, false, destinazione.string(), true, true}));
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_FALSE(ricordo_scritto());
  EXPECT_TRUE(p.notifiche->empty());
}

// A stored folder with a NUL would be cut short at the system call (the destination would be
// the source itself): such a value counts as absent.
TEST_F(GiroTest, CartelleConCaratteriDiControlloComeAssenti) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  const std::string nul("\0x", 2);
  const std::vector<records::Impostazioni> casi = {
      {{sorgente.string()}, false, sorgente.string() + nul, true, true},
      {{sorgente.string() + "/" + nul}, false, destinazione.string(), true, true},
  };
  for (const auto& imp : casi) {
    ASSERT_TRUE(records::scrivi_impostazioni(p.dati, imp));
    ASSERT_TRUE(salva_struttura(p.dati, {{"Documenti", "Foto"}, imp.destinazione, 42}));
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(*e, EsitoEsecuzione{});
    EXPECT_EQ(credenziali, 0);
    EXPECT_EQ(std::distance(stdfs::directory_iterator(sorgente), stdfs::directory_iterator()), 1);
  }
}

TEST_F(GiroTest, SoloTipiSconosciutiAnnunciatiUnaVolta) {
  configura();
  t.scrivi("Scaricati/a.xyz", "?");
  t.scrivi("Scaricati/b.abc", "?");
  for (int i = 0; i < 2; ++i) {
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, EsitoEsecuzione{});
  }
  EXPECT_EQ(p.notifiche->size(), 1u);
  EXPECT_EQ(credenziali, 0);
}

TEST_F(GiroTest, TuttiEsclusiNessunaCredenziale) {
  configura();
  t.scrivi("Scaricati/privato/fattura.pdf", "pdf");
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_EQ(credenziali, 0);
  EXPECT_TRUE(stdfs::exists(sorgente / "privato" / "fattura.pdf"));
}

TEST_F(GiroTest, CredenzialeMancante) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  p.app.credenziale = [](const stdfs::path&) -> Esito<std::string> {
    return errore("Credenziale mancante");
  };
  auto e = giro_incrementale(p.app);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "Credenziale mancante");
}

TEST_F(GiroTest, NienteSpostatoNessunaVoceMaUnIdRun) {
  configura();
  // A folder where the destination should be: every move fails.
  stdfs::remove_all(destinazione);
  t.scrivi("Ordinati", "non una cartella");
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 0u);
  EXPECT_EQ(e->falliti.size(), 1u);
  EXPECT_FALSE(e->id_run.empty());
  EXPECT_TRUE(records::leggi_diario(p.dati)->empty());
  EXPECT_FALSE(search::carica_stato_indice(p.dati));
}

TEST_F(GiroTest, UnaCartellaNonSicuraNonTornaNellaStruttura) {
  configura();
  // Stored by an earlier build that kept whatever the model invented.
  ASSERT_TRUE(salva_struttura(
      p.dati, {{"Documenti", ".ssh", "Foto", "Program Files/x"}, destinazione.string(), 42}));
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  t.scrivi("Scaricati/leggimi.txt", "appunti");
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 2u);
  auto s = carica_struttura(p.dati);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cartelle, (std::vector<std::string>{"Documenti", "Foto", "Varie/Note"}));
  EXPECT_EQ(s->creato, 42u);
}

TEST_F(GiroTest, UnGiroAllaVolta) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  {
    auto g = GuardiaVelmasto::prendi();
    ASSERT_TRUE(g);
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, EsitoEsecuzione{});
    EXPECT_TRUE(VELMASTO_IN_CORSO.load());
  }
  EXPECT_TRUE(stdfs::exists(sorgente / "fattura.pdf"));
  EXPECT_EQ(giro_incrementale(p.app)->spostati, 1u);
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
}

TEST_F(GiroTest, UnEccezioneLiberaIlFlag) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  lancia = true;
  auto e = giro_incrementale(p.app);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "errore interno: guasto");
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  EXPECT_TRUE(stdfs::exists(sorgente / "fattura.pdf"));
}

struct CasoServizioGiu {
  const char* nome;
  prova::ServizioGiu servizio;
  std::size_t scambi;
  std::string errore;  // the beginning of the pass's error text; empty for a pass that succeeds
  std::size_t spostati;
};

void PrintTo(const CasoServizioGiu& caso, std::ostream* os) { *os << caso.nome; }

class GiroServizioGiu : public GiroTest, public ::testing::WithParamInterface<CasoServizioGiu> {};

std::ptrdiff_t quanti_in(const stdfs::path& cartella) {
  if (!stdfs::exists(cartella)) return 0;
  return std::distance(stdfs::directory_iterator(cartella), stdfs::directory_iterator());
}

// The real client against a server that stops answering, over 41 files: one name request, then
// six content requests. After three failed calls in a row nothing more is asked. A pass that
// got some answer carries out what was answered; one that got none fails with the client's
// error and leaves everything as it was.
TEST_P(GiroServizioGiu, FaSoloCioCheEStatoRisposto) {
  const auto& caso = GetParam();
  configura();
  std::vector<std::string> file;
  for (int i = 0; i < 41; ++i) {
    file.push_back(t.scrivi("Scaricati/nota" + std::to_string(i) + ".txt", "appunti").string());
  }
  prova::ServerStub server(caso.servizio(prova::tutti_per_contenuto(file, "Documenti")));
  prova::VariabileAmbiente url("VELMASTA_API_URL", server.url());
  p.app.crea_assistente =
      [](const std::string& credenziale) -> std::unique_ptr<claude::Assistente> {
    return std::make_unique<claude::ClienteClaude>(
        claude::crea_cliente_claude(credenziale, claude::RAPIDI));
  };
  auto e = giro_incrementale(p.app);
  EXPECT_EQ(server.ricevute().size(), caso.scambi);
  EXPECT_FALSE(VELMASTO_IN_CORSO.load());
  const auto spostati = static_cast<std::ptrdiff_t>(caso.spostati);
  EXPECT_EQ(quanti_in(destinazione / "Documenti"), spostati);
  EXPECT_EQ(quanti_in(sorgente), 41 - spostati);
  if (!caso.errore.empty()) {
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().starts_with(caso.errore)) << e.error();
    EXPECT_TRUE(records::leggi_diario(p.dati)->empty());
    EXPECT_EQ(carica_struttura(p.dati)->cartelle, (std::vector<std::string>{"Documenti", "Foto"}));
    EXPECT_FALSE(search::carica_stato_indice(p.dati));
    return;
  }
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, caso.spostati);
  EXPECT_TRUE(e->falliti.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casi, GiroServizioGiu,
    ::testing::Values(CasoServizioGiu{"SenzaRisposta", prova::mai_risposta, 9,
                                      "errore di rete: ", 0},
                      CasoServizioGiu{"Occupato", prova::sempre_occupato, 9,
                                      "HTTP 503 Service Unavailable: giù", 0},
                      // The name request and the first content request fail.
                      CasoServizioGiu{"RispondeDopoSei", prova::risponde_dopo_sei, 11, "", 33},
                      // The second content request is answered, the next three fail.
                      CasoServizioGiu{"RicadeDopoUna", prova::ricade_dopo_una, 16, "", 8}),
    [](const ::testing::TestParamInfo<CasoServizioGiu>& info) { return info.param.nome; });

void orologio_vero(Applicazione& app, std::chrono::seconds avanti = std::chrono::seconds(0)) {
  app.orologio_preciso = [avanti] { return std::chrono::system_clock::now() + avanti; };
}

// Files in use wait, silently, for a later pass: a file just written, one whose dates were kept
// but which was just made, an office lock file. Once settled they go; the lock file never does.
TEST_F(GiroTest, IFileInUsoAspettanoInSilenzio) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  t.scrivi("Scaricati/~$relazione.docx", "blocco");
  auto vecchio = t.scrivi("Scaricati/vecchio.pdf", "copiato con le sue date");
  stdfs::last_write_time(vecchio, stdfs::last_write_time(vecchio) - std::chrono::hours(24));
  orologio_vero(p.app);
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_EQ(credenziali, 0);
  EXPECT_TRUE(p.notifiche->empty());
  EXPECT_TRUE(records::leggi_diario(p.dati)->empty());

  orologio_vero(p.app, std::chrono::seconds(6));
  e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 2u);
  EXPECT_TRUE(e->falliti.empty());
  EXPECT_TRUE(stdfs::exists(destinazione / "Documenti" / "fattura.pdf"));
  EXPECT_TRUE(stdfs::exists(destinazione / "Documenti" / "vecchio.pdf"));
  EXPECT_TRUE(stdfs::exists(sorgente / "~$relazione.docx"));
}

// A writer still filling a file through one open handle, beside a second new file: the passes
// leave the first while it grows and tidy the second once it has settled; the first goes whole
// once it has settled too. While it grows, the passes' clock runs no more than a second past
// its last piece, so that a loaded machine slow between two pieces cannot make it look settled.
TEST_F(GiroTest, UnFileCheCresceRestaFinoAllaFine) {
  configura();
  auto altro = t.scrivi("Scaricati/altro.pdf", "un secondo file nuovo");
  const auto crescente = sorgente / "crescente.pdf";
  const int fd = ::open(crescente.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  p.app.orologio_preciso = [&] {
    return std::min(std::chrono::system_clock::now(),
                    prova::ultimo_cambio(crescente) + std::chrono::seconds(1));
  };
  std::string scritto;
  // One more piece through the same handle, then a pass, which leaves the file whole.
  auto pezzo_e_giro = [&] {
    std::string pezzo(100, static_cast<char>('a' + scritto.size() / 100 % 26));
    ASSERT_EQ(::write(fd, pezzo.data(), pezzo.size()), 100);
    scritto += pezzo;
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    ASSERT_TRUE(stdfs::exists(crescente)) << "moved while it was growing";
    EXPECT_EQ(leggi(crescente), scritto);
  };
  ASSERT_NO_FATAL_FAILURE(pezzo_e_giro());
  // Once the second file has settled, the next pass takes it.
  std::this_thread::sleep_until(prova::ultimo_cambio(altro) + ATTESA_STABILE);
  ASSERT_NO_FATAL_FAILURE(pezzo_e_giro());
  EXPECT_FALSE(stdfs::exists(altro));
  EXPECT_EQ(leggi(destinazione / "Documenti" / "altro.pdf"), "un secondo file nuovo");
  ASSERT_NO_FATAL_FAILURE(pezzo_e_giro());
  ::close(fd);

  orologio_vero(p.app, std::chrono::seconds(6));
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 1u);
  EXPECT_FALSE(stdfs::exists(crescente));
  EXPECT_EQ(leggi(destinazione / "Documenti" / "crescente.pdf"), scritto);
}

TEST_F(GiroTest, ICfileRimessiAPostoDallAnnullamentoRestano) {
  configura();
  t.scrivi("Scaricati/fattura.pdf", "pdf");
  t.scrivi("Scaricati/nota.txt", "testo");
  ASSERT_EQ(giro_incrementale(p.app)->spostati, 2u);
  ASSERT_TRUE(annulla_ultima_esecuzione(p.dati));
  ASSERT_TRUE(stdfs::exists(sorgente / "fattura.pdf"));

  conteggi->nome = 0;
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_EQ(conteggi->nome, 0);
  EXPECT_TRUE(stdfs::exists(sorgente / "fattura.pdf"));

  // A file the user changed afterwards is new again; the other stays put.
  t.scrivi("Scaricati/nota.txt", "testo cambiato");
  e = giro_incrementale(p.app);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->spostati, 1u);
  EXPECT_TRUE(stdfs::exists(destinazione / "Documenti" / "nota.txt"));
  EXPECT_TRUE(stdfs::exists(sorgente / "fattura.pdf"));
  // The store forgets the file that changed and keeps the one still untouched.
  auto ricordati = leggi_ripristinati(p.dati);
  ASSERT_TRUE(ricordati);
  ASSERT_EQ(ricordati->size(), 1u);
  EXPECT_EQ(ricordati->front().path, (sorgente / "fattura.pdf").string());
}

// An undo killed just after its second file went back: the next start remembers both files,
// and the pass leaves them where the undo put them.
TEST_F(GiroTest, UnAnnullamentoUccisoAMetaDuraLoStesso) {
  configura();
  const std::vector<stdfs::path> file = {t.scrivi("Scaricati/a.pdf", "a"),
                                         t.scrivi("Scaricati/b.pdf", "bb"),
                                         t.scrivi("Scaricati/c.pdf", "ccc")};
  ASSERT_EQ(giro_incrementale(p.app)->spostati, 3u);
  auto tornati = [&] {
    std::vector<stdfs::path> out;
    for (const auto& f : file) {
      if (stdfs::exists(f)) out.push_back(f);
    }
    return out;
  };
  pid_t figlio = ::fork();
  if (figlio == 0) {
    fs::OperazioniFinte ops;
    ops.osserva_dopo([&](fs::Chiamata) {
      if (tornati().size() == 2) ::raise(SIGKILL);
    });
    (void)annulla_ultima_esecuzione(p.dati, ops);
    ::_exit(0);
  }
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  ASSERT_TRUE(WIFSIGNALED(stato));
  const auto rimessi = tornati();
  ASSERT_EQ(rimessi.size(), 2u);

  records::recupera_registri_orfani(p.dati);
  auto ricordati = leggi_ripristinati(p.dati);
  ASSERT_TRUE(ricordati) << ricordati.error();
  EXPECT_EQ(ricordati->size(), 2u);
  conteggi->nome = 0;
  for (int giro = 0; giro < 2; ++giro) {
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(*e, EsitoEsecuzione{});
  }
  EXPECT_EQ(conteggi->nome, 0);
  EXPECT_EQ(tornati(), rimessi);
}

// An undo whose "ripristinati.json" could not be written has happened all the same: its reply
// is its outcome, and until a start folds its list in, every pass leaves those files alone.
TEST_F(GiroTest, UnaListaNonRicordataValeLoStesso) {
  configura();
  const std::vector<stdfs::path> file = {t.scrivi("Scaricati/a.pdf", "a"),
                                         t.scrivi("Scaricati/b.pdf", "bb")};
  ASSERT_EQ(giro_incrementale(p.app)->spostati, 2u);
  fs::OperazioniFinte ops;
  // "diario.json" is written; the list's store is the next one, and it cannot be.
  ops.osserva_dopo([&, fatto = false](fs::Chiamata c) mutable {
    if (c == fs::Chiamata::RinominaSemplice && !fatto) {
      fatto = true;
      ops.fallisci(fs::Chiamata::Crea, ENOSPC, 1, true);
    }
  });
  auto annullo = annulla_ultima_esecuzione(p.dati, ops);
  ASSERT_TRUE(annullo) << annullo.error();
  EXPECT_EQ(annullo->ripristinati, 2u);
  ASSERT_FALSE(stdfs::exists(p.dati / FILE_RIPRISTINATI));
  conteggi->nome = 0;
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_EQ(conteggi->nome, 0);
  for (const auto& f : file) EXPECT_TRUE(stdfs::exists(f)) << f;

  records::recupera_registri_orfani(p.dati);
  EXPECT_EQ(leggi_ripristinati(p.dati)->size(), 2u);
  e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->spostati, 0u);
}

// Where a place given to the fake leads: a path, a name in an open folder, or an open file.
stdfs::path percorso_di(const fs::Luogo& l) {
  if (l.cartella == AT_FDCWD) return l.nome.lexically_normal();
  std::error_code ec;
  auto aperto = stdfs::read_symlink("/proc/self/fd/" + std::to_string(l.cartella), ec);
  return l.nome.empty() ? aperto : aperto / l.nome;
}

// The data disk fills up just as an undo has put a file back: the list's line for that file is
// cut, the store cannot be replaced either, and the undo stops. Until the next start only the
// undo's in-flight record names the file; a pass meanwhile must leave it where it is.
TEST_F(GiroTest, UnFileCheSoloIlRegistroInVoloNominaResta) {
  configura();
  const std::vector<stdfs::path> file = {t.scrivi("Scaricati/a.pdf", "a"),
                                         t.scrivi("Scaricati/b.pdf", "bb")};
  ASSERT_EQ(giro_incrementale(p.app)->spostati, 2u);
  const std::string id = records::leggi_diario(p.dati)->back().id_run;
  fs::OperazioniFinte ops;
  bool pieno = false;
  ops.fallisci_dove(fs::Chiamata::ScriviInPosizione, ENOSPC, [&](const fs::Luogo& l) {
    pieno = pieno || percorso_di(l) == records::percorso_rimessi(p.dati, id);
    return pieno;
  });
  ops.fallisci_dove(fs::Chiamata::Scrivi, ENOSPC, [&](const fs::Luogo&) { return pieno; });
  auto annullo = annulla_ultima_esecuzione(p.dati, ops);
  ASSERT_FALSE(annullo);
  EXPECT_EQ(annullo.error(), "No space left on device (os error 28)");
  std::vector<stdfs::path> tornati;
  for (const auto& f : file) {
    if (stdfs::exists(f)) tornati.push_back(f);
  }
  ASSERT_EQ(tornati.size(), 1u);
  ASSERT_EQ(leggi(records::percorso_rimessi(p.dati, id)), "");
  ASSERT_FALSE(stdfs::exists(p.dati / FILE_RIPRISTINATI));
  ASSERT_TRUE(stdfs::exists(records::percorso_in_volo(p.dati, id)));

  conteggi->nome = 0;
  auto e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_EQ(conteggi->nome, 0);
  EXPECT_TRUE(stdfs::exists(tornati[0]));

  // The next start remembers it, and the passes after it leave it there too.
  records::recupera_registri_orfani(p.dati);
  auto ricordati = leggi_ripristinati(p.dati);
  ASSERT_TRUE(ricordati) << ricordati.error();
  EXPECT_TRUE(nomina(*ricordati, tornati[0].string()));
  e = giro_incrementale(p.app);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(*e, EsitoEsecuzione{});
  EXPECT_TRUE(stdfs::exists(tornati[0]));
}

// What each file of the data folder that can name a file an undo put back holds for it.
std::string riga_lista(const FileRipristinato& f) {
  return json::scrivi_compatto(records::ripristinato_in_json(f)) + "\n";
}

std::string riga_in_volo(const FileRipristinato& f,
                         records::Verso verso = records::Verso::Annullamento) {
  records::FileInVolo v;
  v.verso = verso;
  v.origine = "/altrove/" + stdfs::path(f.path).filename().string();
  v.bersaglio = f.path;
  v.dimensione = f.size;
  v.modifica_s = static_cast<std::int64_t>(f.modified.value_or(0));
  v.rinominato = true;
  return records::serializza_in_volo(v) + "\n";
}

std::string store_di(const FileRipristinato& f) {
  json::Valore lista = json::Valore::array();
  lista.push_back(records::ripristinato_in_json(f));
  return json::scrivi_bello(lista);
}

class GiroDopoAnnullamento : public GiroTest {
 protected:
  static constexpr const char* ID = "run-1699999999-0";

  // Each case from empty sources and destination, with a data folder of its own.
  void da_capo() {
    stdfs::remove_all(sorgente);
    stdfs::remove_all(destinazione);
    p = prova::AppProva(t / ("dati-" + std::to_string(++casi_)));
    SetUp();
    configura();
    conteggi->nome = 0;
  }

  // A file of the sources as an undo that put it back remembers it.
  FileRipristinato rimesso(const std::string& nome) {
    auto f = rileva_ripristinato(t.scrivi("Scaricati/" + nome, "bytes di " + nome).string());
    EXPECT_TRUE(f);
    return f.value_or(FileRipristinato{});
  }

  void scrivi_dati(const std::string& nome, const std::string& byte) {
    std::ofstream(p.dati / nome, std::ios::binary) << byte;
  }

 private:
  int casi_ = 0;
};

// A file an undo put back is left alone for a whole line that reads and names it unchanged:
// in a list, in an undo's in-flight record (also one put aside), in the store. A line cut
// short, one that does not read, a run's record, a changed size or a damaged store protect
// nothing: the pass goes on and takes the file.
TEST_F(GiroDopoAnnullamento, SoloCioCheSiLeggeProtegge) {
  const std::string lista = std::string(ID) + ".rimessi";
  const std::string volo = std::string(ID) + ".volo";
  using Byte = std::function<std::string(const FileRipristinato&)>;
  struct Caso {
    const char* caso;
    std::string nome;
    Byte byte;
    bool protegge;
  };
  auto senza_fine = [](std::string s) {
    s.pop_back();
    return s;
  };
  const std::vector<Caso> casi = {
      {"una riga della lista", lista, riga_lista, true},
      {"la riga della lista tagliata", lista,
       [&](const FileRipristinato& f) { return senza_fine(riga_lista(f)); }, false},
      {"una riga della lista che non si legge", lista,
       [](const FileRipristinato& f) {
         auto v = records::ripristinato_in_json(f);
         v["size"] = std::to_string(f.size);
         return json::scrivi_compatto(v) + "\n";
       },
       false},
      {"un annullamento in volo", volo, [](const FileRipristinato& f) { return riga_in_volo(f); },
       true},
      {"un annullamento in volo messo da parte", std::string(ID) + ".1.volo",
       [](const FileRipristinato& f) { return riga_in_volo(f); }, true},
      {"la riga in volo tagliata", volo,
       [&](const FileRipristinato& f) { return senza_fine(riga_in_volo(f)); }, false},
      {"una riga in volo che non si legge", volo,
       [](const FileRipristinato& f) {
         auto riga = riga_in_volo(f);
         riga.replace(riga.find("annullamento"), 12, "ritorno");
         return riga;
       },
       false},
      {"una corsa in volo", volo,
       [](const FileRipristinato& f) { return riga_in_volo(f, records::Verso::Esecuzione); },
       false},
      {"in volo con un'altra dimensione", volo,
       [](const FileRipristinato& f) {
         auto cambiato = f;
         ++cambiato.size;
         return riga_in_volo(cambiato);
       },
       false},
      {"lo store", FILE_RIPRISTINATI, store_di, true},
      {"lo store guasto", FILE_RIPRISTINATI,
       [&](const FileRipristinato& f) { return senza_fine(store_di(f)); }, false},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    da_capo();
    const auto f = rimesso("rimesso.pdf");
    scrivi_dati(caso.nome, caso.byte(f));
    auto e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->spostati, caso.protegge ? 0u : 1u);
    EXPECT_EQ(conteggi->nome, caso.protegge ? 0 : 1);
    EXPECT_EQ(stdfs::exists(f.path), caso.protegge);
    EXPECT_EQ(stdfs::exists(destinazione / "Documenti" / "rimesso.pdf"), !caso.protegge);
  }
}

// A list, an in-flight record (the undo's own, one put aside), the store or the data folder's
// names that cannot be read now may name a file put back: the pass fails with the file
// system's text before anything moves. A remembered file that cannot be looked at now may be
// as it was: it stays, and so does its entry.
TEST_F(GiroDopoAnnullamento, UnaLetturaCheFallisceFermaIlGiro) {
  struct Caso {
    std::string nome;  // in the data folder; empty for the folder itself
    fs::Chiamata chiamata;
    int codice;
  };
  std::vector<Caso> casi = {{"", fs::Chiamata::Elenca, EIO}, {"", fs::Chiamata::Elenca, EACCES}};
  for (const std::string& nome : {std::string(ID) + ".rimessi", std::string(ID) + ".volo",
                                  std::string(ID) + ".1.volo", std::string(FILE_RIPRISTINATI)}) {
    for (auto [chiamata, codice] :
         {std::pair{fs::Chiamata::Stato, EACCES}, std::pair{fs::Chiamata::Apri, EACCES},
          std::pair{fs::Chiamata::Leggi, EIO}}) {
      casi.push_back({nome, chiamata, codice});
    }
  }
  // Beside them, the same faults at the file the store names, the one it cannot prove gone.
  casi.push_back({"store.pdf", fs::Chiamata::Stato, EIO});
  casi.push_back({"store.pdf", fs::Chiamata::Stato, EACCES});
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome + ": " + fs::errore_os(caso.codice));
    da_capo();
    const auto in_lista = rimesso("lista.pdf"), in_volo = rimesso("volo.pdf"),
               da_parte = rimesso("parte.pdf"), in_store = rimesso("store.pdf");
    scrivi_dati(std::string(ID) + ".rimessi", riga_lista(in_lista));
    scrivi_dati(std::string(ID) + ".volo", riga_in_volo(in_volo));
    scrivi_dati(std::string(ID) + ".1.volo", riga_in_volo(da_parte));
    scrivi_dati(FILE_RIPRISTINATI, store_di(in_store));
    const auto nuovo = t.scrivi("Scaricati/nuovo.pdf", "nuovo");
    const bool sul_rimesso = caso.nome == "store.pdf";
    const stdfs::path bersaglio = sul_rimesso         ? stdfs::path(in_store.path)
                                  : caso.nome.empty() ? p.dati
                                                      : p.dati / caso.nome;
    fs::OperazioniFinte ops;
    ops.fallisci_dove(caso.chiamata, caso.codice,
                      [&](const fs::Luogo& l) { return percorso_di(l) == bersaglio; });
    auto e = giro_incrementale(p.app, ops);
    for (const auto& f : {in_lista, in_volo, da_parte, in_store}) {
      EXPECT_TRUE(stdfs::exists(f.path)) << f.path;
    }
    if (sul_rimesso) {
      ASSERT_TRUE(e) << e.error();
      EXPECT_EQ(e->spostati, 1u);
      EXPECT_FALSE(stdfs::exists(nuovo));
      auto ricordati = leggi_ripristinati(p.dati);
      ASSERT_TRUE(ricordati) << ricordati.error();
      EXPECT_EQ(*ricordati, std::vector<FileRipristinato>{in_store});
      continue;
    }
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), fs::errore_os(caso.codice));
    EXPECT_EQ(conteggi->nome, 0);
    EXPECT_TRUE(stdfs::exists(nuovo));
    EXPECT_TRUE(records::leggi_diario(p.dati)->empty());
    // The same data folder read whole: only the new file goes.
    e = giro_incrementale(p.app);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->spostati, 1u);
    EXPECT_FALSE(stdfs::exists(nuovo));
  }
}

}  // namespace
}  // namespace velmasta::organizer
