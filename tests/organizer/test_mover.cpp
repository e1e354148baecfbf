#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "altro_volume.hpp"
#include "in_volo_prova.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "platform/sistema.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;
using records::MovimentoDiario;

// Hears what the mover reports, exactly as reported; the `rifiuta`-th report (1 the first) is
// heard but said not to have reached the disk.
struct RegistroProva final : records::RegistroSpostamenti {
  std::vector<std::string> cartelle;
  std::vector<MovimentoDiario> movimenti;
  int rifiuta = 0;
  int sentiti = 0;
  Esito<void> registra_cartella_creata(const std::string& path) override {
    cartelle.push_back(path);
    return esito();
  }
  Esito<void> registra_movimento(const MovimentoDiario& m) override {
    movimenti.push_back(m);
    return esito();
  }
  Esito<void> esito() {
    if (++sentiti == rifiuta) return errore(fs::errore_os(ENOSPC));
    return {};
  }
};

struct Corsa {
  prova::CartellaProva t;
  stdfs::path radice = t / "Ordinati";
  PianoVelmasto piano;
  RegistroProva registro;
  prova::InVoloProva in_volo;
  fs::OperazioniFinte ops;

  Corsa() { piano.cartelle = {"Documenti", "Documenti/Fatture", "Foto"}; }
  std::string file(const std::string& relativo, std::string_view byte = "dati") {
    return t.scrivi("sorgenti/" + relativo, byte).string();
  }
  void pianifica(const std::string& origine, const std::string& destinazione) {
    piano.spostamenti.push_back({origine, destinazione, "motivo"});
  }
  std::vector<std::string> sorgenti() const { return {(t / "sorgenti").string()}; }
  EsitoEsecuzione esegui() {
    return esegui_spostamenti(piano, radice.string(), sorgenti(), "run-1-0", registro, in_volo,
                              ops);
  }
  std::string in_radice(const std::string& relativo) const { return (radice / relativo).string(); }
};

struct Rifiuto {
  const char* caso;
  std::function<std::string(Corsa&)> origine;  // makes what the case needs, gives the origin
  std::string destinazione;
  std::string errore;
};

std::string semplice(Corsa& c) { return c.file("nota.txt"); }

// "d0/d1/.../fine": each level a 250-byte name, so that a few of them reach the path limit.
std::string catena_di_cartelle(int livelli) {
  std::string s;
  for (int i = 0; i < livelli; ++i) s += std::string(250, static_cast<char>('a' + i % 26)) + "/";
  return s + "fine";
}

TEST(Spostatore, OgniRifiutoNellOrdineEPrimaDiCreareCartelle) {
  const std::string fuori = "destinazione non nella struttura";
  const std::string protetta = "in zona protetta";
  const std::string non_file = "non è un file";
  const std::string non_sicura = "destinazione non sicura";
  std::vector<Rifiuto> casi = {
      {"barra finale", semplice, "Documenti/", fuori},
      {"altre maiuscole", semplice, "documenti", fuori},
      {"altro separatore", semplice, "Documenti\\Fatture", fuori},
      {"cartella di sistema", [](Corsa& c) { return c.file("AppData/nota.txt"); }, "Foto",
       protetta},
      {"cartella nascosta", [](Corsa& c) { return c.file(".config/nota.txt"); }, "Foto", protetta},
      {"albero di sistema", [](Corsa&) { return std::string("/etc/hostname"); }, "Foto", protetta},
      {"prima la struttura", [](Corsa&) { return std::string("/etc/hostname"); }, "Altro", fuori},
      {"una cartella",
       [](Corsa& c) {
         stdfs::create_directories(c.t / "sorgenti" / "cartella");
         return (c.t / "sorgenti" / "cartella").string();
       },
       "Foto", non_file},
      {"sparito", [](Corsa& c) { return (c.t / "sorgenti" / "sparito.txt").string(); }, "Foto",
       non_file},
      {"un collegamento",
       [](Corsa& c) {
         auto vero = c.file("vero.txt");
         stdfs::create_symlink(vero, c.t / "sorgenti" / "link.txt");
         return (c.t / "sorgenti" / "link.txt").string();
       },
       "Foto", non_file},
      {"un a capo nel nome", [](Corsa& c) { return c.file("a\ncapo.txt"); }, "Foto", non_file},
      {"un NUL nel nome", [](Corsa& c) { return c.file("vero.txt") + std::string("\0altro", 6); },
       "Foto", non_file},
      {"due punti", semplice, "Foto..2020", non_sicura},
      {"risalita", semplice, "Foto/../..", non_sicura},
      {"assoluta", semplice, "/home/utente", non_sicura},
      {"unità", semplice, "C:\\Dati", non_sicura},
      {"unità senza radice", semplice, "C:Dati", non_sicura},
      {"condivisione", semplice, "\\\\server\\dati\\x", non_sicura},
      {"radice sola", semplice, "\\Dati", non_sicura},
      {"carattere di controllo", semplice, "Foto\x01", non_sicura},
      {"NUL", semplice, std::string("Foto\0/x", 7), non_sicura},
      {"cartella nascosta sotto la radice", semplice, "Ordinati/.ssh", non_sicura},
      {"cartella di sistema sotto la radice", semplice, "Lavoro/AppData", non_sicura},
      {"programmi sotto la radice", semplice, "Program Files/x", non_sicura},
      {"nome oltre il limite", semplice, std::string(5000, 'n'), non_sicura},
      {"catena oltre il limite del percorso", semplice, catena_di_cartelle(3000), non_sicura},
      {"nome del file oltre il limite del percorso",
       [](Corsa& c) { return c.file(std::string(200, 'f') + ".txt"); },
       catena_di_cartelle(15) + std::string(240, 'x'), non_sicura},
  };
  for (const auto& caso : casi) {
    Corsa c;
    std::string origine = caso.origine(c);
    c.piano.cartelle.push_back(caso.destinazione);
    if (caso.errore == fuori) c.piano.cartelle.pop_back();
    c.pianifica(origine, caso.destinazione);
    auto esito = c.esegui();
    EXPECT_EQ(esito.spostati, 0u) << caso.caso;
    EXPECT_EQ(esito.falliti, (std::vector<SpostamentoFallito>{{origine, caso.errore}}))
        << caso.caso;
    EXPECT_FALSE(stdfs::exists(c.radice)) << caso.caso;
    EXPECT_TRUE(c.registro.cartelle.empty()) << caso.caso;
  }
}

TEST(Spostatore, UnPuntoSoloNonContaEUnPianoSenzaCartelleRifiutaTutto) {
  Corsa c;
  c.piano.cartelle.push_back("./Documenti/./Fatture");
  c.pianifica(c.file("a.pdf"), "./Documenti/./Fatture");
  auto esito = c.esegui();
  EXPECT_EQ(esito.spostati, 1u);
  EXPECT_EQ(leggi(c.radice / "Documenti" / "Fatture" / "a.pdf"), "dati");

  Corsa vuota;
  vuota.piano.cartelle.clear();
  auto b = vuota.file("b.pdf");
  vuota.pianifica(b, "Documenti");
  EXPECT_EQ(vuota.esegui().falliti,
            (std::vector<SpostamentoFallito>{{b, "destinazione non nella struttura"}}));
}

TEST(Spostatore, RadiceMancanteCreataESegnalataPoiSoloLeCartelleNuove) {
  Corsa c;
  auto a = c.file("a.pdf", "A");
  auto b = c.file("b.pdf", "B");
  auto foto = c.file("foto.jpg", "F");
  c.pianifica(a, "Documenti/Fatture");
  c.pianifica(b, "Documenti/Fatture");
  c.pianifica(foto, "Foto");
  auto esito = c.esegui();
  EXPECT_EQ(esito, (EsitoEsecuzione{3, {}, "run-1-0"}));
  EXPECT_EQ(c.registro.cartelle,
            (std::vector<std::string>{c.radice.string(), c.in_radice("Documenti"),
                                      c.in_radice("Documenti/Fatture"), c.in_radice("Foto")}));
  EXPECT_EQ(c.registro.movimenti,
            (std::vector<MovimentoDiario>{{a, c.in_radice("Documenti/Fatture/a.pdf"), false},
                                          {b, c.in_radice("Documenti/Fatture/b.pdf"), false},
                                          {foto, c.in_radice("Foto/foto.jpg"), false}}));
  EXPECT_EQ(leggi(c.radice / "Foto" / "foto.jpg"), "F");
  EXPECT_FALSE(stdfs::exists(a));
}

TEST(Spostatore, NomiNumeratiQuandoIlNomeEPreso) {
  Corsa c;
  stdfs::create_directories(c.radice / "Documenti" / "LEGGIMI");
  c.t.scrivi("Ordinati/Documenti/archivio.tar.gz", "già qui");
  auto f1 = c.file("uno/fattura.pdf", "1");
  auto f2 = c.file("due/fattura.pdf", "2");
  auto f3 = c.file("tre/fattura.pdf", "3");
  auto leggimi = c.file("LEGGIMI", "L");
  auto archivio = c.file("archivio.tar.gz", "Z");
  for (const auto& o : {f1, f2, f3, leggimi, archivio}) c.pianifica(o, "Documenti");
  ASSERT_EQ(c.esegui().spostati, 5u);
  EXPECT_EQ(c.registro.movimenti,
            (std::vector<MovimentoDiario>{
                {f1, c.in_radice("Documenti/fattura.pdf"), false},
                {f2, c.in_radice("Documenti/fattura (2).pdf"), true},
                {f3, c.in_radice("Documenti/fattura (3).pdf"), true},
                {leggimi, c.in_radice("Documenti/LEGGIMI (2)"), true},
                {archivio, c.in_radice("Documenti/archivio.tar (2).gz"), true}}));
  EXPECT_EQ(leggi(c.radice / "Documenti" / "archivio.tar.gz"), "già qui");
  EXPECT_EQ(leggi(c.radice / "Documenti" / "fattura (2).pdf"), "2");
}

TEST(Spostatore, FileComparsoTraSondaERinominaSopravvive) {
  Corsa c;
  auto a = c.file("a.pdf", "mio");
  c.pianifica(a, "Foto");
  c.ops.prima_di(Chiamata::Rinomina, [&] { c.t.scrivi("Ordinati/Foto/a.pdf", "dell'utente"); });
  ASSERT_EQ(c.esegui().spostati, 1u);
  EXPECT_EQ(leggi(c.radice / "Foto" / "a.pdf"), "dell'utente");
  EXPECT_EQ(leggi(c.radice / "Foto" / "a (2).pdf"), "mio");
  EXPECT_EQ(c.registro.movimenti,
            (std::vector<MovimentoDiario>{{a, c.in_radice("Foto/a (2).pdf"), true}}));
}

TEST(Spostatore, DopoDiecimilaNomiPresiSiFerma) {
  Corsa c;
  stdfs::create_directories(c.radice / "Foto");
  auto a = c.file("a.pdf");
  c.pianifica(a, "Foto");
  c.ops.fallisci(Chiamata::Rinomina, EEXIST, 1, true);
  auto esito = c.esegui();
  EXPECT_EQ(esito.falliti, (std::vector<SpostamentoFallito>{{a, "troppi file con lo stesso nome"}}))
      << (esito.falliti.empty() ? "" : esito.falliti[0].errore);
  EXPECT_EQ(c.ops.chiamate(Chiamata::Rinomina), 10'001);
  EXPECT_EQ(c.ops.chiamate(Chiamata::Crea), 0);
  EXPECT_EQ(leggi(a), "dati");
}

// Each move's record names the disks of both its folders by what they are known by at every
// mount, the target's folder being the root or one below it; where the platform knows a disk
// by nothing, the record names nothing for it.
TEST(Spostatore, IlRegistroNominaIDischiDiEntrambeLeCartelle) {
  for (bool con_marchio : {true, false}) {
    SCOPED_TRACE(con_marchio ? "marked" : "no mark");
    Corsa c;
    c.piano.cartelle.push_back(".");
    stdfs::create_directories(c.radice);
    struct stat st {};
    ASSERT_EQ(::stat(c.t.radice().c_str(), &st), 0);
    c.ops.marca(st.st_dev, "uuid:interno");
    c.ops.rinumera(c.radice, 900);
    c.ops.marca(900, con_marchio ? "uuid:esterno" : "");
    c.pianifica(c.file("a.pdf"), "Documenti");
    c.pianifica(c.file("b.pdf"), ".");
    auto esito = c.esegui();
    ASSERT_EQ(esito.spostati, 2u);
    ASSERT_EQ(c.in_volo.righe.size(), 2u);
    for (const auto& f : c.in_volo.righe) {
      EXPECT_EQ(f.marchio_origine, "uuid:interno") << f.bersaglio;
      EXPECT_EQ(f.marchio_bersaglio,
                con_marchio ? std::optional<std::string>("uuid:esterno") : std::nullopt)
          << f.bersaglio;
    }
    EXPECT_EQ(c.in_volo.righe[1].bersaglio, c.in_radice("b.pdf"));
  }
}

// Across volumes the target is probed before the copy: a probe that fails is no answer, and
// the file stays without a copy being made.
TEST(Spostatore, UnaSondaFallitaNonEUnNomePreso) {
  Corsa c;
  stdfs::create_directories(c.radice / "Foto");
  auto a = c.file("a.pdf");
  c.pianifica(a, "Foto");
  c.ops.fallisci(Chiamata::Rinomina, EXDEV, 1, true);
  // After the origin, the root and the identity of the folder the walk opens.
  c.ops.fallisci(Chiamata::Stato, EIO, 4, true);
  auto esito = c.esegui();
  EXPECT_EQ(esito.falliti, (std::vector<SpostamentoFallito>{{a, fs::errore_os(EIO)}}));
  EXPECT_EQ(c.ops.chiamate(Chiamata::Rinomina), 1);
  EXPECT_EQ(c.ops.chiamate(Chiamata::Crea), 0);
  EXPECT_EQ(leggi(a), "dati");
  EXPECT_TRUE(stdfs::is_empty(c.radice / "Foto"));
}

TEST(Spostatore, UnCollegamentoSottoLaRadiceERifiutatoLaRadiceNo) {
  Corsa c;
  stdfs::create_directories(c.t / "vera" / "Foto");
  stdfs::create_directories(c.t / "altrove");
  stdfs::create_directory_symlink(c.t / "vera", c.radice);
  stdfs::create_directory_symlink(c.t / "altrove", c.t / "vera" / "Documenti");
  auto a = c.file("a.pdf");
  auto b = c.file("b.jpg");
  c.pianifica(a, "Documenti/Fatture");
  c.pianifica(b, "Foto");
  auto esito = c.esegui();
  EXPECT_EQ(esito.spostati, 1u);
  EXPECT_EQ(esito.falliti, (std::vector<SpostamentoFallito>{{a, "destinazione non sicura"}}));
  EXPECT_TRUE(stdfs::is_empty(c.t / "altrove"));
  EXPECT_EQ(leggi(c.t / "vera" / "Foto" / "b.jpg"), "dati");
  EXPECT_TRUE(c.registro.cartelle.empty());
}

TEST(Spostatore, UnFileAlPostoDiUnaCartellaDaIlTestoDelFileSystem) {
  Corsa c;
  c.t.scrivi("Ordinati/Documenti", "un file");
  auto a = c.file("a.pdf");
  c.pianifica(a, "Documenti/Fatture");
  EXPECT_EQ(c.esegui().falliti, (std::vector<SpostamentoFallito>{{a, fs::errore_os(ENOTDIR)}}));
  EXPECT_EQ(leggi(a), "dati");
}

TEST(Spostatore, VersoUnAltroVolumeCopiaTenendoContenutoETempo) {
  prova::CartellaAltroVolume altro;
  if (altro.radice().empty()) GTEST_SKIP() << "no second file system";
  Corsa c;
  c.radice = altro.radice() / "Ordinati";
  auto a = c.file("a.pdf", std::string(100'000, 'a'));
  stdfs::last_write_time(a, stdfs::last_write_time(a) - std::chrono::hours(100));
  auto tempo = stdfs::last_write_time(a);
  c.pianifica(a, "Documenti");
  ASSERT_EQ(c.esegui().spostati, 1u);
  auto arrivo = c.radice / "Documenti" / "a.pdf";
  EXPECT_EQ(leggi(arrivo), std::string(100'000, 'a'));
  EXPECT_EQ(stdfs::last_write_time(arrivo), tempo);
  EXPECT_FALSE(stdfs::exists(a));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(arrivo.parent_path()), {}), 1);
}

TEST(Spostatore, SorgenteNonRimovibileDopoLaCopia) {
  Corsa c;
  auto a = c.file("a.pdf");
  c.pianifica(a, "Foto");
  c.ops.fallisci(Chiamata::Rinomina, EXDEV);
  c.ops.fallisci(Chiamata::Elimina, EBUSY);
  auto esito = c.esegui();
  EXPECT_EQ(
      esito.falliti,
      (std::vector<SpostamentoFallito>{{a, "originale non rimosso: " + fs::errore_os(EBUSY)}}));
  EXPECT_EQ(leggi(a), "dati");
  EXPECT_TRUE(stdfs::is_empty(c.radice / "Foto"));
  EXPECT_TRUE(c.registro.movimenti.empty());
}

// Across volumes, what becomes of the original decides: a complete copy whose original can no
// longer be found is the file, moved and journalled like any other; an original that changed
// while it was copied stays, and nothing of the copy remains.
TEST(Spostatore, DopoLaCopiaDecideLOriginale) {
  struct Caso {
    const char* caso;
    std::function<void(Corsa&, const std::string&)> prepara;
    bool spostato;
  };
  const std::vector<Caso> casi = {
      {"sparito prima della rimozione",
       [](Corsa& c, const std::string& a) {
         c.ops.prima_di(
             Chiamata::Rinomina, [a] { stdfs::remove(a); }, 2);
       },
       true},
      {"sparito alla rimozione",
       [](Corsa& c, const std::string& a) {
         c.ops.prima_di(Chiamata::Elimina, [a] { stdfs::remove(a); });
       },
       true},
      {"rimozione fallita e originale sparito",
       [](Corsa& c, const std::string& a) {
         c.ops.prima_di(Chiamata::Elimina, [a] { stdfs::remove(a); });
         c.ops.fallisci(Chiamata::Elimina, EIO);
       },
       true},
      {"cresciuto durante la copia",
       [](Corsa& c, const std::string& a) {
         c.ops.prima_di(Chiamata::Leggi, [a] { std::ofstream(a, std::ios::app) << "+"; });
       },
       false},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    Corsa c;
    auto a = c.file("a.pdf");
    c.pianifica(a, "Foto");
    c.ops.fallisci(Chiamata::Rinomina, EXDEV);
    caso.prepara(c, a);
    auto esito = c.esegui();
    if (caso.spostato) {
      EXPECT_EQ(esito.spostati, 1u);
      EXPECT_TRUE(esito.falliti.empty());
      EXPECT_EQ(c.registro.movimenti,
                (std::vector<MovimentoDiario>{{a, c.in_radice("Foto/a.pdf"), false}}));
      EXPECT_EQ(leggi(c.radice / "Foto" / "a.pdf"), "dati");
      EXPECT_FALSE(stdfs::exists(a));
    } else {
      EXPECT_EQ(esito.falliti, (std::vector<SpostamentoFallito>{{a, "copia incompleta"}}));
      EXPECT_TRUE(c.registro.movimenti.empty());
      EXPECT_TRUE(stdfs::is_empty(c.radice / "Foto"));
      EXPECT_EQ(leggi(a), "dati+");
    }
  }
}

TEST(EsitoEsecuzione, FormaCompatta) {
  EsitoEsecuzione e{2, {{"/a/b.txt", "non è un file"}}, "run-5-1"};
  EXPECT_EQ(json::scrivi_compatto(esito_esecuzione_in_json(e)),
            R"({"spostati":2,"falliti":[{"path":"/a/b.txt","errore":"non è un file"}],)"
            R"("id_run":"run-5-1"})");
  EXPECT_EQ(json::scrivi_compatto(esito_esecuzione_in_json({0, {}, "run-0-0"})),
            R"({"spostati":0,"falliti":[],"id_run":"run-0-0"})");
}

TEST(IdRun, TempoEContatoreCrescente) {
  prova::CartellaProva t;
  auto primo = nuovo_id_run(t.radice(), 1'700'000'000);
  auto secondo = nuovo_id_run(t.radice(), 1'700'000'000);
  ASSERT_TRUE(primo && secondo);
  ASSERT_TRUE(primo->starts_with("run-1700000000-"));
  auto n = std::stoull(primo->substr(15));
  EXPECT_EQ(*secondo, "run-1700000000-" + std::to_string(n + 1));
}

// A new process counts from 0 again, and the clock may come back to a second already used: a
// name that the journal or a file of the data folder holds is passed over.
TEST(IdRun, SaltaINomiGiaUsatiNellaCartellaDati) {
  prova::CartellaProva t;
  records::VoceDiario usata{"run-5-0", 5, "/x", {{"/a", "/x/a", false}}, {}};
  ASSERT_TRUE(records::scrivi_diario(t.radice(), {usata}));
  for (const char* nome : {"run-5-1.jsonl", "run-5-2.volo", "run-5-3.rimessi"}) t.scrivi(nome, "");
  t.scrivi("run-5-4.json", "");  // not a file of a run
  CONTATORE_RUN.store(0);
  EXPECT_EQ(nuovo_id_run(t.radice(), 5), "run-5-4");
  EXPECT_EQ(nuovo_id_run(t.radice(), 5), "run-5-5");
}

// Every name of a folder with its bytes.
std::map<std::string, std::string> contenuto_di(const stdfs::path& cartella) {
  std::map<std::string, std::string> out;
  for (const auto& e : stdfs::directory_iterator(cartella)) {
    out[e.path().filename().string()] = leggi(e.path());
  }
  return out;
}

// The names of the data folder cannot be looked at: a disk that answers EIO for the names it
// does not hold, or a data folder so deep that a new run's names pass the system's limit on a
// path (an old run's names just fit). A run fails at once with the file system's text and
// moves nothing; the recovery at start, which must fold a run cut short under a new name since
// the journal holds another run of its name, returns and keeps both its files.
TEST(IdRun, UnNomeCheNonSiPuoGuardareFermaLaCorsaEIlRecupero) {
  const std::string vecchio = "run-1700000000-0";
  struct Caso {
    const char* caso;
    int errore;
    std::function<stdfs::path(prova::CartellaProva&, fs::OperazioniFinte&)> dati;
  };
  const std::vector<Caso> casi = {
      {"un disco che non trova i nomi", EIO,
       [](prova::CartellaProva& t, fs::OperazioniFinte& ops) {
         const stdfs::path dati = t / "dati";
         ops.fallisci_dove(Chiamata::Stato, EIO, [dati](const fs::Luogo& l) {
           std::error_code ec;
           return l.cartella == AT_FDCWD && l.nome.parent_path() == dati &&
                  !stdfs::exists(stdfs::symlink_status(l.nome, ec));
         });
         return dati;
       }},
      {"nomi oltre il limite", ENAMETOOLONG,
       [&](prova::CartellaProva& t, fs::OperazioniFinte&) {
         const std::size_t registro_vecchio = vecchio.size() + std::string(".jsonl").size();
         return prova::cartella_lunga(t.radice(),
                                      sistema::LUNGHEZZA_MASSIMA_PERCORSO - 1 - registro_vecchio);
       }},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    prova::CartellaProva t;
    fs::OperazioniFinte ops;
    const stdfs::path dati = caso.dati(t, ops);
    const records::VoceDiario gia{vecchio, 1'700'000'000, "/x", {{"/a", "/x/a", false}}, {}};
    ASSERT_TRUE(records::scrivi_diario(dati, {gia}));
    std::ofstream(records::percorso_registro(dati, vecchio))
        << records::serializza_riga_jsonl(
               {records::RigaJsonl::Header{vecchio, 1'700'000'000, "/x"}})
        << "\n"
        << records::serializza_riga_jsonl({records::RigaJsonl::Movimento{"/b", "/x/b", false}})
        << "\n";
    std::ofstream(records::percorso_in_volo(dati, vecchio)).flush();
    const auto prima = contenuto_di(dati);

    PianoVelmasto piano;
    piano.cartelle = {"Foto"};
    const std::string origine = t.scrivi("sorgenti/a.pdf", "dati").string();
    piano.spostamenti.push_back({origine, "Foto", ""});
    CONTATORE_RUN.store(10);
    auto esito = esegui_e_registra(dati, piano, (t / "Ordinati").string(),
                                   {(t / "sorgenti").string()}, 1'700'000'000, ops);
    ASSERT_FALSE(esito);
    EXPECT_EQ(esito.error(), fs::errore_os(caso.errore));
    EXPECT_EQ(leggi(origine), "dati");
    EXPECT_FALSE(stdfs::exists(t / "Ordinati"));
    EXPECT_EQ(contenuto_di(dati), prima);

    CONTATORE_RUN.store(10);
    EXPECT_EQ(records::recupera_registri_orfani(dati, ops), 0u);
    EXPECT_EQ(contenuto_di(dati), prima);
  }
}

// The whole run under the journal protocol.
struct Registrata {
  Corsa c;
  stdfs::path dati = c.t / "dati";
  // The run takes the name "run-9-3".
  Registrata() { CONTATORE_RUN.store(3); }
  Esito<EsitoEsecuzione> esegui() {
    return esegui_e_registra(dati, c.piano, c.radice.string(), c.sorgenti(), 9, c.ops);
  }
  bool registro_rimasto() const { return stdfs::exists(dati / "run-9-3.jsonl"); }
};

TEST(EseguiERegistra, LaCorsaArrivaAlDiarioEIlRegistroDiRigheSparisce) {
  Registrata r;
  auto a = r.c.file("a.pdf");
  auto b = r.c.file("b.pdf");
  r.c.pianifica(a, "Foto");
  r.c.pianifica(b, "Altro");
  auto esito = r.esegui();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoEsecuzione{1, {{b, "destinazione non nella struttura"}}, "run-9-3"}));
  auto diario = records::leggi_diario(r.dati);
  ASSERT_TRUE(diario);
  EXPECT_EQ(*diario,
            (std::vector<records::VoceDiario>{{"run-9-3",
                                               9,
                                               r.c.radice.string(),
                                               {{a, r.c.in_radice("Foto/a.pdf"), false}},
                                               {r.c.radice.string(), r.c.in_radice("Foto")}}}));
  EXPECT_FALSE(r.registro_rimasto());
}

// Undo walks down from the root name by name: a root that climbs or stays where it is (here
// all of them lead to "Ordinati" in the test's folder), or one that hangs on the working folder,
// is refused before anything is made.
TEST(EseguiERegistra, RadiceCheNonSiPuoRipercorrereRifiutataPrimaDiTutto) {
  for (const char* radice : {"/x/../Ordinati", "/./Ordinati", "/Ordinati/.", "Ordinati"}) {
    SCOPED_TRACE(radice);
    Registrata r;
    auto a = r.c.file("a.pdf");
    r.c.pianifica(a, "Foto");
    const std::string scelta =
        radice[0] == '/' ? r.c.t.radice().string() + radice : std::string(radice);
    auto esito = esegui_e_registra(r.dati, r.c.piano, scelta, r.c.sorgenti(), 9, r.c.ops);
    ASSERT_FALSE(esito);
    EXPECT_EQ(esito.error(), "destinazione non sicura");
    EXPECT_EQ(leggi(a), "dati");
    EXPECT_FALSE(stdfs::exists(r.dati));
    EXPECT_FALSE(stdfs::exists(r.c.t / "Ordinati"));
  }
}

TEST(EseguiERegistra, TuttoRifiutatoNonLasciaNulla) {
  Registrata r;
  auto a = r.c.file("a.pdf");
  r.c.pianifica(a, "Altro");
  r.c.pianifica((r.c.t / "manca.pdf").string(), "Foto");
  auto esito = r.esegui();
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->spostati, 0u);
  EXPECT_EQ(esito->falliti.size(), 2u);
  EXPECT_FALSE(stdfs::exists(r.dati / "diario.json"));
  EXPECT_FALSE(r.registro_rimasto());
}

TEST(EseguiERegistra, DiarioIlleggibileFermaTuttoPrimaDelPrimoSpostamento) {
  Registrata r;
  auto a = r.c.file("a.pdf");
  r.c.pianifica(a, "Foto");
  r.c.t.scrivi("dati/diario.json", "[{]");
  auto atteso = records::leggi_diario(r.dati);
  ASSERT_FALSE(atteso);
  auto esito = r.esegui();
  ASSERT_FALSE(esito);
  EXPECT_EQ(esito.error(), atteso.error());
  EXPECT_EQ(leggi(a), "dati");
  EXPECT_FALSE(stdfs::exists(r.c.radice));
  EXPECT_FALSE(r.registro_rimasto());
}

// A copy to another volume whose folder could not be flushed with it goes again, and the file
// stays at its origin. When the copy, or its temporary file, cannot be removed, no further
// attempt starts, not even under another name: the in-flight record, kept past the run, still
// names what stayed, and the next start removes it. Nothing is lost, nothing stays twice.
TEST(EseguiERegistra, UnaCopiaCheNonSiTogliePiuFermaLaCorsa) {
  struct Caso {
    const char* caso;
    // Arms the failures; gives the text of what stayed, if anything does.
    std::function<std::optional<std::string>(Registrata&)> prepara;
    std::string errore_a;                            // the first file's
    std::map<std::string, std::string> dell_utente;  // what the user has in the target's folder
  };
  const std::string EIO_TESTO = fs::errore_os(EIO);
  // Each file's own rename is refused as across volumes (the 1st and the 3rd); the copy's rename
  // into place (the 2nd) is not.
  const std::vector<Caso> casi = {
      {"copia tolta di nuovo",
       [](Registrata& r) -> std::optional<std::string> {
         r.c.ops.prima_di(
             Chiamata::Rinomina, [&r] { r.c.ops.fallisci(Chiamata::Sincronizza, EIO); }, 2);
         return std::nullopt;
       },
       "copia fallita: " + EIO_TESTO,
       {}},
      {"copia rimasta alla destinazione",
       [](Registrata& r) -> std::optional<std::string> {
         r.c.ops.prima_di(
             Chiamata::Rinomina,
             [&r] {
               r.c.ops.fallisci(Chiamata::Sincronizza, EIO);
               r.c.ops.fallisci(Chiamata::Elimina, EROFS);
             },
             2);
         return fs::errore_os(EROFS);
       },
       fs::errore_os(EROFS),
       {}},
      {"file provvisorio rimasto",
       [](Registrata& r) -> std::optional<std::string> {
         r.c.ops.prima_di(Chiamata::Crea, [&r] {
           r.c.ops.fallisci(Chiamata::Scrivi, ENOSPC);
           r.c.ops.fallisci(Chiamata::Elimina, EIO);
         });
         return fs::errore_os(EIO);
       },
       fs::errore_os(EIO),
       {}},
      {"nome preso e file provvisorio rimasto",
       [](Registrata& r) -> std::optional<std::string> {
         r.c.ops.prima_di(
             Chiamata::Rinomina,
             [&r] {
               r.c.t.scrivi("Ordinati/Foto/a.pdf", "dell'utente");
               r.c.ops.fallisci(Chiamata::Elimina, EIO);
             },
             2);
         return fs::errore_os(EIO);
       },
       fs::errore_os(EIO),
       {{"a.pdf", "dell'utente"}}},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    Registrata r;
    auto a = r.c.file("a.pdf", "AAA");
    auto b = r.c.file("b.pdf", "BBB");
    r.c.pianifica(a, "Foto");
    r.c.pianifica(b, "Foto");
    r.c.ops.fallisci(Chiamata::Rinomina, EXDEV, 1);
    r.c.ops.fallisci(Chiamata::Rinomina, EXDEV, 3);
    const auto rimasto = caso.prepara(r);
    auto esito = r.esegui();
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(leggi(a), "AAA");
    const stdfs::path foto = r.c.radice / "Foto";
    const stdfs::path volo = r.dati / "run-9-3.volo";
    if (!rimasto) {
      EXPECT_EQ(*esito, (EsitoEsecuzione{1, {{a, caso.errore_a}}, "run-9-3"}));
      EXPECT_EQ(contenuto_di(foto), (std::map<std::string, std::string>{{"b.pdf", "BBB"}}));
      EXPECT_FALSE(stdfs::exists(volo));
      continue;
    }
    EXPECT_EQ(*esito, (EsitoEsecuzione{0, {{a, *rimasto}, {b, *rimasto}}, "run-9-3"}));
    EXPECT_EQ(leggi(b), "BBB");
    // The last line names what stayed: the temporary file by its name, or the copy at the
    // target; by its identity once the copy was whole.
    ASSERT_TRUE(stdfs::exists(volo));
    const auto ultimo = records::ultimo_in_volo(leggi(volo));
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->origine, a);
    const stdfs::path nominato =
        stdfs::exists(ultimo->provvisorio) ? ultimo->provvisorio : ultimo->bersaglio;
    auto qui = fs::operazioni_di_sistema().stato(nominato, false);
    ASSERT_TRUE(qui) << nominato;
    if (ultimo->copia) {
      EXPECT_EQ(*ultimo->copia, records::identita_di(*qui));
    }
    auto nella_cartella = contenuto_di(foto);
    nella_cartella.erase(nominato.filename().string());
    EXPECT_EQ(nella_cartella, caso.dell_utente);

    EXPECT_EQ(records::recupera_registri_orfani(r.dati), 0u);
    EXPECT_EQ(contenuto_di(foto), caso.dell_utente);
    EXPECT_EQ(leggi(a), "AAA");
    EXPECT_FALSE(stdfs::exists(volo));
  }
}

TEST(EseguiERegistra, AggiuntaFallitaLasciaIlRegistroPerIlRecupero) {
  Registrata r;
  auto a = r.c.file("a.pdf");
  r.c.pianifica(a, "Foto");
  // The journal is damaged while the run goes on.
  r.c.ops.prima_di(Chiamata::Rinomina, [&] { r.c.t.scrivi("dati/diario.json", "rotto"); });
  auto esito = r.esegui();
  ASSERT_FALSE(esito);
  EXPECT_EQ(esito.error(), records::leggi_diario(r.dati).error());
  EXPECT_EQ(leggi(r.c.radice / "Foto" / "a.pdf"), "dati");
  ASSERT_TRUE(r.registro_rimasto());
  EXPECT_NE(leggi(r.dati / "run-9-3.jsonl").find("\"t\":\"movimento\""), std::string::npos);
  // The in-flight record goes only once the run is in the journal.
  EXPECT_TRUE(stdfs::exists(r.dati / "run-9-3.volo"));
}

}  // namespace
}  // namespace velmasta::organizer
