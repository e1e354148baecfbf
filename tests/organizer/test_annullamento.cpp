#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

#include "altro_volume.hpp"
#include "corse_da_annullare.hpp"
#include "in_volo_prova.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/recupero.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;

struct Annullo : prova::CorseDaAnnullare {
  fs::OperazioniFinte ops;
  Esito<EsitoAnnullamento> annulla() { return annulla_ultima_esecuzione(dati, ops); }
  // Undoes the newest run in a process that is killed right after its n-th file went back.
  void annulla_e_uccidi(int n) const {
    pid_t figlio = ::fork();
    if (figlio == 0) {
      fs::OperazioniFinte ops;
      ops.osserva_dopo([&, fatti = 0](Chiamata c) mutable {
        if (c == Chiamata::Rinomina && ++fatti == n) ::raise(SIGKILL);
      });
      (void)annulla_ultima_esecuzione(dati, ops);
      ::_exit(0);
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ASSERT_TRUE(WIFSIGNALED(stato));
  }
  std::size_t voci() { return records::leggi_diario(dati)->size(); }
  std::string in_radice(const std::string& relativo) const { return (radice / relativo).string(); }
};

TEST(Annullamento, RimetteTuttoEToglieLeCartelleCreate) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("x/b.pdf", "B");
  auto c = u.file("c.pdf", "C");
  u.corsa({{a, "Documenti/Fatture"}, {b, "Documenti/Fatture"}, {c, "Documenti"}});
  stdfs::remove(u.t / "sorgenti" / "x");  // undo makes the old folder again

  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{3, {}}));
  EXPECT_EQ(leggi(a), "A");
  EXPECT_EQ(leggi(b), "B");
  EXPECT_EQ(leggi(c), "C");
  EXPECT_FALSE(stdfs::exists(u.radice));
  EXPECT_EQ(prova::leggi(u.dati / "diario.json"), "[]");
  auto rimessi = leggi_ripristinati(u.dati);
  ASSERT_TRUE(rimessi);
  ASSERT_EQ(rimessi->size(), 3u);
  EXPECT_EQ((*rimessi)[0], *rileva_ripristinato(c));  // newest move first
  EXPECT_EQ((*rimessi)[2].path, a);
  EXPECT_EQ((*rimessi)[2].size, 1u);
}

// A backslash belongs to a Linux file name: the file lands under its whole name, a protected
// word inside a name protects nothing, and undo brings both back.
TEST(Annullamento, NomiConBarreRovesciateVannoETornanoInteri) {
  Annullo u;
  auto a = u.file("back\\slash.pdf", "A");
  auto b = u.file("x\\Windows\\y.pdf", "B");
  auto esito = u.corsa({{a, "Documenti"}, {b, "Foto\\2020"}});
  EXPECT_EQ(esito.spostati, 2u);
  EXPECT_TRUE(esito.falliti.empty());
  EXPECT_EQ(leggi(u.radice / "Documenti" / "back\\slash.pdf"), "A");
  // The model's destination is a text: its backslash still separates folders.
  EXPECT_EQ(leggi(u.radice / "Foto" / "2020" / "x\\Windows\\y.pdf"), "B");

  auto annullo = u.annulla();
  ASSERT_TRUE(annullo) << annullo.error();
  EXPECT_EQ(*annullo, (EsitoAnnullamento{2, {}}));
  EXPECT_EQ(leggi(a), "A");
  EXPECT_EQ(leggi(b), "B");
  EXPECT_FALSE(stdfs::exists(u.radice));
}

TEST(Annullamento, ConflittiDalPiuRecenteENienteSovrascritto) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("b.pdf", "B");
  auto c = u.file("c.pdf", "C");
  auto d = u.file("d.pdf", "D");
  u.corsa({{a, "Uno"}, {b, "Due"}, {c, "Tre"}, {d, "Quattro"}});
  stdfs::remove(u.radice / "Uno" / "a.pdf");  // the user deleted it
  u.t.scrivi("sorgenti/b.pdf", "nuovo");      // a new file at the old place
  stdfs::remove(u.radice / "Tre" / "c.pdf");  // a folder where the file was
  stdfs::create_directory(u.radice / "Tre" / "c.pdf");
  stdfs::remove(u.radice / "Quattro" / "d.pdf");  // a link where the file was
  stdfs::create_symlink(u.t / "altrove", u.radice / "Quattro" / "d.pdf");

  auto esito = u.annulla();
  ASSERT_TRUE(esito);
  EXPECT_EQ(*esito, (EsitoAnnullamento{0,
                                       {{u.in_radice("Quattro/d.pdf"), "file non più presente"},
                                        {u.in_radice("Tre/c.pdf"), "file non più presente"},
                                        {b, "posizione originale occupata"},
                                        {u.in_radice("Uno/a.pdf"), "file non più presente"}}}));
  EXPECT_EQ(leggi(b), "nuovo");
  EXPECT_EQ(leggi(u.radice / "Due" / "b.pdf"), "B");
  EXPECT_FALSE(stdfs::exists(u.radice / "Uno"));
  EXPECT_EQ(u.voci(), 0u);  // the entry leaves the journal all the same
  EXPECT_FALSE(stdfs::exists(u.dati / "ripristinati.json"));
}

TEST(Annullamento, IlNomeNumeratoTornaQuelloDiPrima) {
  Annullo u;
  u.t.scrivi("Ordinati/Foto/mare.jpg", "già qui");
  auto a = u.file("mare.jpg", "mio");
  u.corsa({{a, "Foto"}});
  ASSERT_EQ(leggi(u.radice / "Foto" / "mare (2).jpg"), "mio");
  ASSERT_TRUE(u.annulla());
  EXPECT_EQ(leggi(a), "mio");
  EXPECT_FALSE(stdfs::exists(u.radice / "Foto" / "mare (2).jpg"));
  EXPECT_EQ(leggi(u.radice / "Foto" / "mare.jpg"), "già qui");
}

TEST(Annullamento, FileComparsoAllaVecchiaPosizioneDuranteIlRitorno) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Foto"}});
  u.ops.prima_di(Chiamata::Rinomina, [&] { u.t.scrivi("sorgenti/a.pdf", "dell'utente"); });
  auto esito = u.annulla();
  ASSERT_TRUE(esito);
  EXPECT_EQ(*esito, (EsitoAnnullamento{0, {{a, "posizione originale occupata"}}}));
  EXPECT_EQ(leggi(a), "dell'utente");
  EXPECT_EQ(leggi(u.radice / "Foto" / "a.pdf"), "A");
}

TEST(Annullamento, CartelleCreateDallaPiuLungaEQuelleNonVuoteRestano) {
  prova::CartellaProva t;
  for (const char* c : {"r/a/b/c", "r/x", "r/y"}) stdfs::create_directories(t / c);
  t.scrivi("r/y/dell'utente.txt", "resta");
  records::VoceDiario voce{
      "run-1-0",
      0,
      (t / "r").string(),
      {},
      {(t / "r").string(), (t / "r/a").string(), (t / "r/y").string(), (t / "r/a/b").string(),
       (t / "r/x").string(), (t / "r/a/b/c").string()}};
  struct : records::AnnotazioniRimessi {
    Esito<void> rimesso(const FileRipristinato&) override {
      ADD_FAILURE() << "nessun file da rimettere";
      return {};
    }
  } rimessi;
  prova::InVoloProva in_volo;
  auto fatto = annulla_movimenti(voce, {}, in_volo, rimessi, fs::operazioni_di_sistema());
  EXPECT_EQ(fatto.esito, (EsitoAnnullamento{0, {}}));
  EXPECT_FALSE(stdfs::exists(t / "r" / "a"));
  EXPECT_FALSE(stdfs::exists(t / "r" / "x"));
  EXPECT_EQ(leggi(t / "r" / "y" / "dell'utente.txt"), "resta");
}

TEST(Annullamento, DueDiFilaPoiNullaDaAnnullare) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("b.pdf", "B");
  u.corsa({{a, "Uno"}});
  u.corsa({{b, "Due"}});
  ASSERT_TRUE(u.annulla());
  EXPECT_EQ(leggi(b), "B");
  EXPECT_EQ(leggi(u.radice / "Uno" / "a.pdf"), "A");
  ASSERT_EQ(u.voci(), 1u);
  EXPECT_EQ(records::leggi_diario(u.dati)->front().id_run, "run-1-0");
  ASSERT_TRUE(u.annulla());
  EXPECT_EQ(leggi(a), "A");
  auto terza = u.annulla();
  ASSERT_FALSE(terza);
  EXPECT_EQ(terza.error(), "nessuna esecuzione da annullare");
}

TEST(Annullamento, DiarioMancanteODanneggiato) {
  Annullo u;
  EXPECT_EQ(u.annulla().error(), "nessuna esecuzione da annullare");
  u.t.scrivi("dati/diario.json", "[]");
  EXPECT_EQ(u.annulla().error(), "nessuna esecuzione da annullare");
  u.t.scrivi("dati/diario.json", "[{}]");
  EXPECT_EQ(u.annulla().error(), records::leggi_diario(u.dati).error());
}

TEST(Annullamento, IlDiarioSiRiscriveSoloDopoIRitorni) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Foto"}});
  std::size_t durante = 0;
  u.ops.prima_di(Chiamata::Rinomina, [&] { durante = u.voci(); });
  ASSERT_TRUE(u.annulla());
  EXPECT_EQ(durante, 1u);
  EXPECT_EQ(u.voci(), 0u);
}

TEST(Annullamento, RiscritturaFallitaTieneLaVoceMaIFileSonoTornati) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Foto"}});
  stdfs::create_directories(u.dati / "diario.json.tmp");  // the store cannot be written
  auto esito = u.annulla();
  ASSERT_FALSE(esito);
  EXPECT_EQ(esito.error(), fs::errore_os(EISDIR));
  EXPECT_EQ(leggi(a), "A");
  EXPECT_EQ(u.voci(), 1u);
  EXPECT_EQ(leggi_ripristinati(u.dati)->size(), 1u);
}

// The journal is replaced, then its folder cannot be flushed: the run is off the journal, so the
// undo answers what it did, and the next undo does not take the run before it.
TEST(Annullamento, CartellaDatiNonScrittaSuDiscoDopoIlDiarioNonEUnErrore) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Foto"}});
  auto b = u.file("b.pdf", "B");
  u.corsa({{b, "Foto"}});
  // The journal's rename is the undo's first plain rename; the folder's flush comes next.
  u.ops.prima_di(Chiamata::RinominaSemplice, [&] { u.ops.fallisci(Chiamata::Sincronizza, EIO); });
  testing::internal::CaptureStderr();
  auto esito = u.annulla();
  const std::string detto = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{1, {}}));
  EXPECT_NE(detto.find(fs::errore_os(EIO)), std::string::npos) << detto;
  EXPECT_EQ(leggi(b), "B");
  EXPECT_EQ(leggi(u.radice / "Foto" / "a.pdf"), "A");
  EXPECT_EQ(u.voci(), 1u);
  EXPECT_EQ(leggi_ripristinati(u.dati)->size(), 1u);
}

TEST(Annullamento, DaUnAltroVolume) {
  prova::CartellaAltroVolume altro;
  if (altro.radice().empty()) GTEST_SKIP() << "no second file system";
  Annullo u;
  u.radice = altro.radice() / "Ordinati";
  auto a = u.file("a.pdf", std::string(50'000, 'a'));
  u.corsa({{a, "Documenti/Fatture"}});
  ASSERT_FALSE(stdfs::exists(a));
  auto esito = u.annulla();
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->ripristinati, 1u);
  EXPECT_EQ(leggi(a), std::string(50'000, 'a'));
  EXPECT_FALSE(stdfs::exists(u.radice));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(u.t / "sorgenti"), {}), 1);
}

// Every name of the data folder with its bytes.
std::map<std::string, std::string> contenuto_di(const stdfs::path& cartella) {
  std::map<std::string, std::string> out;
  for (auto& e : stdfs::directory_iterator(cartella)) {
    out[e.path().filename().string()] = leggi(e.path());
  }
  return out;
}

// A destination on a disk that is not plugged in: its root gone, or an empty folder where it
// was (a mount point without its disk). The first undo touches nothing and says what to do;
// with the disk back every file goes back; a second undo with the root still unreachable takes
// the run off the journal, as for files the user moved away.
TEST(Annullamento, DestinazioneIrraggiungibile) {
  for (bool vuota : {false, true}) {
    for (bool torna : {false, true}) {
      SCOPED_TRACE(std::string(vuota ? "empty root" : "root gone") + (torna ? ", back" : ""));
      Annullo u;
      auto a = u.file("a.pdf", "A");
      auto b = u.file("x/b.pdf", "B");
      u.corsa({{a, "Documenti"}, {b, "Foto/2020"}});
      const auto altrove = u.t / "scollegato";
      stdfs::rename(u.radice, altrove);
      if (vuota) stdfs::create_directory(u.radice);
      const auto prima = contenuto_di(u.dati);

      auto r = u.annulla();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Non trovo la cartella di destinazione «" + u.radice.string() +
                               "»: se sta su un disco esterno, ricollegalo e riprova. Se l'hai "
                               "eliminata, premi di nuovo «Annulla» e toglierò questo velmasto "
                               "dallo storico.");
      EXPECT_EQ(contenuto_di(u.dati), prima);
      EXPECT_EQ(stdfs::exists(u.radice), vuota);
      EXPECT_EQ(u.ops.chiamate(Chiamata::Rinomina), 0);
      EXPECT_EQ(u.ops.chiamate(Chiamata::RimuoviCartella), 0);

      if (torna) {
        if (vuota) stdfs::remove(u.radice);
        stdfs::rename(altrove, u.radice);
        auto esito = u.annulla();
        ASSERT_TRUE(esito) << esito.error();
        EXPECT_EQ(*esito, (EsitoAnnullamento{2, {}}));
        EXPECT_EQ(leggi(a), "A");
        EXPECT_EQ(leggi(b), "B");
      } else {
        auto esito = u.annulla();
        ASSERT_TRUE(esito) << esito.error();
        EXPECT_EQ(esito->ripristinati, 0u);
        EXPECT_EQ(esito->conflitti.size(), 2u);
        EXPECT_EQ(leggi(altrove / "Documenti" / "a.pdf"), "A");
      }
      EXPECT_EQ(u.voci(), 0u);
    }
  }
}

// A file of the run still where it was put: the undo goes ahead as ever, even with the root
// otherwise bare.
TEST(Annullamento, UnFileRaggiungibileBastaPerProcedere) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("b.pdf", "B");
  u.corsa({{a, "Documenti"}, {b, "Foto"}});
  stdfs::remove(u.radice / "Foto" / "b.pdf");
  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{1, {{u.in_radice("Foto/b.pdf"), "file non più presente"}}}));
  EXPECT_EQ(u.voci(), 0u);
}

// A file that the disk kept from going back is still where the run put it: the run stays in
// the journal with that move alone, so that the next undo can try again.
TEST(Annullamento, CioCheIlDiscoTrattieneRestaAnnullabile) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("b.pdf", "B");
  u.corsa({{a, "Documenti"}, {b, "Foto"}});
  u.ops.fallisci(Chiamata::Rinomina, EIO);  // the newest move, b, goes back first
  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{1, {{u.in_radice("Foto/b.pdf"), fs::errore_os(EIO)}}}));
  auto voci = records::leggi_diario(u.dati);
  ASSERT_TRUE(voci);
  ASSERT_EQ(voci->size(), 1u);
  EXPECT_EQ(voci->front().spostamenti,
            (std::vector<records::MovimentoDiario>{{b, u.in_radice("Foto/b.pdf"), false}}));
  EXPECT_EQ(leggi(a), "A");
  auto ancora = u.annulla();
  ASSERT_TRUE(ancora) << ancora.error();
  EXPECT_EQ(*ancora, (EsitoAnnullamento{1, {}}));
  EXPECT_EQ(leggi(b), "B");
  EXPECT_FALSE(stdfs::exists(u.radice));
  EXPECT_EQ(u.voci(), 0u);
}

// A folder on the way swapped for a link, on either side: the move is kept, with the file
// system's text, and the next undo takes it back once the folder is there again. Nothing is
// taken from, or removed beyond, the link: not even an empty folder of the run's name there.
TEST(Annullamento, UnCollegamentoSullaViaTieneLoSpostamento) {
  for (bool lato_arrivo : {true, false}) {
    SCOPED_TRACE(lato_arrivo ? "where the run put it" : "its old place");
    Annullo u;
    auto a = u.file("x/a.pdf", "A");
    auto b = u.file("b.pdf", "B");
    u.corsa({{a, "Documenti/Sub"}, {b, "Foto"}});
    const auto fuori = u.t / "fuori";
    stdfs::create_directories(fuori / "Sub");
    const auto scambiata = lato_arrivo ? u.radice / "Documenti" : u.t / "sorgenti" / "x";
    stdfs::rename(scambiata, u.t / "via");
    stdfs::create_directory_symlink(fuori, scambiata);

    auto esito = u.annulla();
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(*esito,
              (EsitoAnnullamento{1, {{u.in_radice("Documenti/Sub/a.pdf"), fs::errore_os(ELOOP)}}}));
    EXPECT_EQ(leggi(b), "B");
    EXPECT_TRUE(stdfs::is_directory(fuori / "Sub"));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(fuori), {}), 1);
    auto voci = records::leggi_diario(u.dati);
    ASSERT_EQ(voci->size(), 1u);
    EXPECT_EQ(
        voci->front().spostamenti,
        (std::vector<records::MovimentoDiario>{{a, u.in_radice("Documenti/Sub/a.pdf"), false}}));

    stdfs::remove(scambiata);
    stdfs::rename(u.t / "via", scambiata);
    auto ancora = u.annulla();
    ASSERT_TRUE(ancora) << ancora.error();
    EXPECT_EQ(*ancora, (EsitoAnnullamento{1, {}}));
    EXPECT_EQ(leggi(a), "A");
    EXPECT_FALSE(stdfs::exists(u.radice));
    EXPECT_EQ(u.voci(), 0u);
  }
}

// The destination's disk starts failing half-way: what went back is listed, what it kept stays
// in the journal, and goes back once the disk is well again.
TEST(Annullamento, IlDiscoCheSiGuastaAMetaTieneIlResto) {
  Annullo u;
  std::vector<std::string> origini;
  for (char c : std::string("abcd")) origini.push_back(u.file(std::string(1, c) + ".pdf", "dati"));
  std::vector<std::pair<std::string, std::string>> piano;
  for (const auto& o : origini) piano.push_back({o, "Documenti"});
  u.corsa(piano);
  u.ops.osserva_dopo([&, n = 0](Chiamata c) mutable {
    if (c == Chiamata::Rinomina && ++n == 2) u.ops.guasta_disco(u.radice, EIO);
  });
  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{2,
                                       {{u.in_radice("Documenti/b.pdf"), fs::errore_os(EIO)},
                                        {u.in_radice("Documenti/a.pdf"), fs::errore_os(EIO)}}}));
  EXPECT_EQ(leggi(origini[3]), "dati");
  EXPECT_EQ(leggi(origini[2]), "dati");
  EXPECT_EQ(leggi_ripristinati(u.dati)->size(), 2u);
  auto voci = records::leggi_diario(u.dati);
  ASSERT_EQ(voci->size(), 1u);
  EXPECT_EQ(voci->front().spostamenti.size(), 2u);

  u.ops.ripara();
  auto ancora = u.annulla();
  ASSERT_TRUE(ancora) << ancora.error();
  EXPECT_EQ(*ancora, (EsitoAnnullamento{2, {}}));
  for (const auto& o : origini) EXPECT_EQ(leggi(o), "dati");
  EXPECT_EQ(u.voci(), 0u);
  EXPECT_EQ(leggi_ripristinati(u.dati)->size(), 4u);
}

// A file just put back that cannot be looked at is remembered as the move found it.
TEST(Annullamento, UnFileRimessoCheNonSiPuoGuardareERicordatoComEra) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Documenti"}});
  u.ops.osserva_dopo([&](Chiamata c) {
    if (c == Chiamata::Rinomina) u.ops.fallisci(Chiamata::Stato, EIO);
  });
  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{1, {}}));
  EXPECT_EQ(leggi_ripristinati(u.dati), (std::vector<FileRipristinato>{*rileva_ripristinato(a)}));
}

// Not one file of the run can be reached: nothing is touched or written, and the error says
// what to do; the next undo of that run in this process lets its moves go, as the user chose.
TEST(Annullamento, NienteDiRaggiungibilePrimaLoDicePoiLasciaAndare) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  auto b = u.file("b.pdf", "B");
  u.corsa({{a, "Documenti"}, {b, "Foto"}});
  const auto prima = contenuto_di(u.dati);
  // Once the undo's records are open, no folder can be opened.
  auto illeggibili = [](fs::OperazioniFinte& ops) {
    ops.prima_di(
        Chiamata::Blocca, [&ops] { ops.fallisci(Chiamata::Apri, EACCES, 1, true); }, 2);
  };
  illeggibili(u.ops);
  auto r = u.annulla();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(EACCES) +
                           " Se non tornerà raggiungibile, premi di nuovo «Annulla» e toglierò "
                           "questo velmasto dallo storico.");
  EXPECT_EQ(contenuto_di(u.dati), prima);
  EXPECT_EQ(u.ops.chiamate(Chiamata::Rinomina), 0);

  fs::OperazioniFinte ancora;
  illeggibili(ancora);
  auto esito = annulla_ultima_esecuzione(u.dati, ancora);
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{0,
                                       {{u.in_radice("Foto/b.pdf"), fs::errore_os(EACCES)},
                                        {u.in_radice("Documenti/a.pdf"), fs::errore_os(EACCES)}}}));
  EXPECT_EQ(u.voci(), 0u);
  EXPECT_EQ(leggi(u.radice / "Documenti" / "a.pdf"), "A");
}

// An undo whose list of files put back could not be stored leaves its records for the next
// start. The next undo of the run takes them up: the file that the in-flight record alone shows
// back in place joins the list before that record is emptied; when even that line cannot be
// written, nothing moves.
TEST(Annullamento, IlRegistroLasciatoNonSiSvuotaPrimaDiEssereRicordato) {
  for (bool riga_fallita : {false, true}) {
    SCOPED_TRACE(riga_fallita ? "its line cannot be written" : "its line is written");
    Annullo u;
    auto a = u.file("a.pdf", "A");
    auto b = u.file("b.pdf", "B");
    u.corsa({{a, "Documenti"}, {b, "Foto"}});
    // The first undo: b goes back, its line in the list fails; no store can be written.
    u.ops.fallisci(Chiamata::RinominaSemplice, ENOSPC, 1, true);
    u.ops.osserva_dopo([&, fatto = false](Chiamata c) mutable {
      if (c == Chiamata::Rinomina && !fatto) {
        fatto = true;
        u.ops.fallisci(Chiamata::ScriviInPosizione, ENOSPC);  // its line in the list
      }
    });
    auto primo = u.annulla();
    ASSERT_FALSE(primo);
    EXPECT_EQ(leggi(b), "B");
    ASSERT_TRUE(stdfs::exists(records::percorso_in_volo(u.dati, "run-1-0")));
    ASSERT_TRUE(leggi(records::percorso_rimessi(u.dati, "run-1-0")).empty());

    fs::OperazioniFinte ops;
    if (riga_fallita) ops.fallisci(Chiamata::ScriviInPosizione, ENOSPC);
    auto secondo = annulla_ultima_esecuzione(u.dati, ops);
    if (riga_fallita) {
      ASSERT_FALSE(secondo);
      EXPECT_EQ(secondo.error(), fs::errore_os(ENOSPC));
      EXPECT_EQ(ops.chiamate(Chiamata::Rinomina), 0);
      EXPECT_EQ(leggi(u.radice / "Documenti" / "a.pdf"), "A");
      records::recupera_registri_orfani(u.dati);
    } else {
      ASSERT_TRUE(secondo) << secondo.error();
      EXPECT_EQ(leggi(a), "A");
    }
    auto rimessi = leggi_ripristinati(u.dati);
    ASSERT_TRUE(rimessi) << rimessi.error();
    auto ora = rileva_ripristinato(b);
    ASSERT_TRUE(ora);
    EXPECT_TRUE(e_ripristinato(*rimessi, b, ora->size, ora->modified));
  }
}

// The folders of the run are removed in their parents, walked down from the destination root:
// one reached through a link stays, and so does what lies beyond it.
TEST(Annullamento, LeCartelleOltreUnCollegamentoRestano) {
  prova::CartellaProva t;
  stdfs::create_directories(t / "r" / "Documenti" / "Sub");
  stdfs::create_directories(t / "fuori" / "Sub");
  stdfs::rename(t / "r" / "Documenti", t / "via");
  stdfs::create_directory_symlink(t / "fuori", t / "r" / "Documenti");
  stdfs::create_directories(t / "r" / "Foto");
  records::VoceDiario voce{"run-1-0",
                           0,
                           (t / "r").string(),
                           {},
                           {(t / "r").string(), (t / "r/Documenti").string(),
                            (t / "r/Documenti/Sub").string(), (t / "r/Foto").string()}};
  struct : records::AnnotazioniRimessi {
    Esito<void> rimesso(const FileRipristinato&) override { return {}; }
  } rimessi;
  prova::InVoloProva in_volo;
  (void)annulla_movimenti(voce, {}, in_volo, rimessi, fs::operazioni_di_sistema());
  EXPECT_TRUE(stdfs::is_directory(t / "fuori" / "Sub"));
  EXPECT_TRUE(stdfs::is_symlink(t / "r" / "Documenti"));
  EXPECT_FALSE(stdfs::exists(t / "r" / "Foto"));
}

// After a refusal, a press that reaches something keeps what it kept, as any undo does, and
// ends the refusal: the next press that reaches nothing is refused again with its text, and
// only the press after that lets the run go.
TEST(Annullamento, DopoIlRifiutoCiCheSiRaggiungeTieneIlResto) {
  for (bool collegamento : {false, true}) {
    SCOPED_TRACE(collegamento ? "a link on the way" : "the disk fails");
    Annullo u;
    std::vector<std::pair<std::string, std::string>> piano;
    for (const char* c : {"a", "b", "c", "d"}) {
      piano.push_back(
          {u.file(std::string(c) + ".pdf", c), c == std::string("d") ? "Foto" : "Documenti"});
    }
    u.corsa(piano);
    const auto altrove = u.t / "scollegato";
    const auto testo = "Non trovo la cartella di destinazione «" + u.radice.string() +
                       "»: se sta su un disco esterno, ricollegalo e riprova. Se l'hai "
                       "eliminata, premi di nuovo «Annulla» e toglierò questo velmasto dallo "
                       "storico.";
    stdfs::rename(u.radice, altrove);
    auto primo = u.annulla();
    ASSERT_FALSE(primo);
    EXPECT_EQ(primo.error(), testo);

    // Plugged back in, with one folder of the run a link for the moment, or its disk failing
    // for the newest move.
    stdfs::rename(altrove, u.radice);
    const std::string d = u.in_radice("Foto/d.pdf");
    std::string motivo = fs::errore_os(EIO);
    if (collegamento) {
      stdfs::rename(u.radice / "Foto", u.t / "Foto-vera");
      stdfs::create_directory_symlink(u.t / "Foto-vera", u.radice / "Foto");
      motivo = fs::errore_os(ELOOP);
    } else {
      u.ops.fallisci(Chiamata::Rinomina, EIO);
    }
    auto secondo = u.annulla();
    ASSERT_TRUE(secondo) << secondo.error();
    EXPECT_EQ(*secondo, (EsitoAnnullamento{3, {{d, motivo}}}));
    auto voci = records::leggi_diario(u.dati);
    ASSERT_EQ(voci->size(), 1u);
    EXPECT_EQ(voci->front().spostamenti,
              (std::vector<records::MovimentoDiario>{{piano[3].first, d, false}}));

    // Gone again: refused again, and only the next press lets the run go.
    stdfs::rename(u.radice, altrove);
    auto terzo = u.annulla();
    ASSERT_FALSE(terzo);
    EXPECT_EQ(terzo.error(), testo);
    EXPECT_EQ(u.voci(), 1u);
    auto quarto = u.annulla();
    ASSERT_TRUE(quarto) << quarto.error();
    EXPECT_EQ(quarto->ripristinati, 0u);
    EXPECT_EQ(u.voci(), 0u);
    EXPECT_EQ(leggi(collegamento ? u.t / "Foto-vera" / "d.pdf" : altrove / "Foto" / "d.pdf"), "d");
  }
}

// An undo killed once some of its files, or all of them, were back: the next start takes their
// moves off the run's entry, as the undo would have, so that the next undo goes on from the
// files still where the run put them, or, with none left, from the run before.
TEST(Annullamento, DopoUnAnnullamentoUccisoSiRiprendeDaCioCheResta) {
  for (int tornati : {2, 4}) {
    SCOPED_TRACE(std::to_string(tornati) + " of 4 back");
    Annullo u;
    auto prima = u.file("prima.pdf", "P");
    u.corsa({{prima, "Archivio"}});
    std::vector<std::pair<std::string, std::string>> piano;
    for (const char* c : {"a", "b", "c", "d"})
      piano.push_back({u.file(std::string(c) + ".pdf", c), "Documenti"});
    u.corsa(piano);
    ASSERT_NO_FATAL_FAILURE(u.annulla_e_uccidi(tornati));

    records::recupera_registri_orfani(u.dati);
    auto voci = records::leggi_diario(u.dati);
    ASSERT_EQ(voci->size(), tornati == 4 ? 1u : 2u);
    auto esito = u.annulla();
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(*esito, (EsitoAnnullamento{tornati == 4 ? 1u : 2u, {}}));
    for (const auto& [origine, cartella] : piano)
      EXPECT_EQ(leggi(origine), stdfs::path(origine).stem().string());
    EXPECT_EQ(tornati == 4 ? leggi(prima) : leggi(u.radice / "Archivio" / "prima.pdf"), "P");
    EXPECT_EQ(u.voci(), 1u - (tornati == 4 ? 1u : 0u));
  }
}

// A record left from a run that no start could settle whole is never emptied by an undo: it is
// put aside under a name of its own, the undo goes on, and the next start settles it.
TEST(Annullamento, UnRegistroNonSistematoVaDaParte) {
  Annullo u;
  auto a = u.file("a.pdf", "A");
  u.corsa({{a, "Documenti"}});
  // The run's record of a further move cut short between the copy's rename and the original's
  // removal, in a folder whose disk fails for now.
  const auto c = u.file("c.pdf", "C");
  const auto copia = u.t.scrivi("Ordinati/Altro/c.pdf", "C");
  struct stat o {
  }, k{};
  ASSERT_EQ(::stat(c.c_str(), &o), 0);
  ASSERT_EQ(::stat(copia.c_str(), &k), 0);
  records::FileInVolo f{records::Verso::Esecuzione,
                        c,
                        1,
                        o.st_mtim.tv_sec,
                        o.st_mtim.tv_nsec,
                        {o.st_dev, o.st_ino},
                        copia.string(),
                        false,
                        (u.radice / "Altro" / ".velmasta-copia-1-0").string(),
                        records::IdentitaFile{k.st_dev, k.st_ino},
                        u.sorgenti(),
                        u.radice.string()};
  u.t.scrivi("dati/run-1-0.volo", records::serializza_in_volo(f) + "\n");
  auto guasta = [](fs::OperazioniFinte& ops) {
    ops.fallisci_dove(Chiamata::Apri, EIO,
                      [](const fs::Luogo& l) { return l.nome.filename() == "Altro"; });
  };
  fs::OperazioniFinte partenza;
  guasta(partenza);
  records::recupera_registri_orfani(u.dati, partenza);
  ASSERT_TRUE(stdfs::exists(records::percorso_in_volo(u.dati, "run-1-0")));

  guasta(u.ops);
  auto esito = u.annulla();
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (EsitoAnnullamento{1, {}}));
  EXPECT_EQ(leggi(a), "A");
  EXPECT_FALSE(stdfs::exists(records::percorso_in_volo(u.dati, "run-1-0")));
  const auto da_parte = records::percorso_in_volo_da_parte(u.dati, "run-1-0", 1);
  EXPECT_EQ(leggi(da_parte), records::serializza_in_volo(f) + "\n");

  records::recupera_registri_orfani(u.dati);
  EXPECT_FALSE(stdfs::exists(da_parte));
  EXPECT_FALSE(stdfs::exists(copia));
  EXPECT_EQ(leggi(c), "C");
  EXPECT_EQ(u.voci(), 0u);
}

// An undo that finds its own record of a move back left unsettled (both copies there, the one
// at the old place cannot be removed, or "ripristinati.json" cannot be looked at) puts it aside
// and leaves that move in the run's entry, neither undone nor counted as a conflict; the next
// start settles the record, and the undo after it brings the file back and lists it.
TEST(Annullamento, LaMossaDiUnRegistroMessoDaParteNonSiGiudica) {
  const std::vector<
      std::pair<const char*, std::function<void(fs::OperazioniFinte&, const stdfs::path&)>>>
      guasti = {
          {"the copy at the old place cannot be removed",
           [](fs::OperazioniFinte& ops, const stdfs::path& b) {
             ops.fallisci_dove(Chiamata::Elimina, EROFS, [b](const fs::Luogo& l) {
               return l.nome.filename() == b.filename();
             });
           }},
          {"the store of files put back cannot be looked at",
           [](fs::OperazioniFinte& ops, const stdfs::path&) {
             ops.fallisci_dove(Chiamata::Stato, EIO, [](const fs::Luogo& l) {
               return l.nome.filename() == records::FILE_RIPRISTINATI;
             });
           }},
      };
  for (const auto& [caso, guasta] : guasti) {
    SCOPED_TRACE(caso);
    Annullo u;
    auto a = u.file("a.pdf", "A");
    auto b = u.file("b.pdf", "B");
    u.corsa({{a, "Documenti"}, {b, "Foto"}});
    // A killed undo's move back of b, between the copy taking its old name and the original
    // going.
    const auto dove = u.radice / "Foto" / "b.pdf";
    stdfs::copy_file(dove, b);
    struct stat o {
    }, k{};
    ASSERT_EQ(::stat(dove.c_str(), &o), 0);
    ASSERT_EQ(::stat(b.c_str(), &k), 0);
    records::FileInVolo f{records::Verso::Annullamento,
                          dove.string(),
                          1,
                          o.st_mtim.tv_sec,
                          o.st_mtim.tv_nsec,
                          {o.st_dev, o.st_ino},
                          b,
                          false,
                          (u.t / "sorgenti" / ".velmasta-copia-1-0").string(),
                          records::IdentitaFile{k.st_dev, k.st_ino},
                          u.radice.string(),
                          u.sorgenti()};
    u.t.scrivi("dati/run-1-0.volo", records::serializza_in_volo(f) + "\n");
    const records::MovimentoDiario mossa_b{b, dove.string(), false};

    guasta(u.ops, b);
    auto esito = u.annulla();
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(*esito, (EsitoAnnullamento{1, {}}));
    EXPECT_EQ(leggi(a), "A");
    auto voci = records::leggi_diario(u.dati);
    ASSERT_TRUE(voci) << voci.error();
    ASSERT_EQ(voci->size(), 1u);
    EXPECT_EQ(voci->front().spostamenti, std::vector<records::MovimentoDiario>{mossa_b});
    EXPECT_TRUE(stdfs::exists(records::percorso_in_volo_da_parte(u.dati, "run-1-0", 1)));
    EXPECT_EQ(leggi(dove), "B");

    records::recupera_registri_orfani(u.dati);
    fs::OperazioniFinte sane;
    auto dopo = annulla_ultima_esecuzione(u.dati, sane);
    ASSERT_TRUE(dopo) << dopo.error();
    EXPECT_EQ(*dopo, (EsitoAnnullamento{1, {}}));
    EXPECT_EQ(leggi(b), "B");
    EXPECT_FALSE(stdfs::exists(dove));
    EXPECT_EQ(u.voci(), 0u);
    auto ricordati = leggi_ripristinati(u.dati);
    ASSERT_TRUE(ricordati) << ricordati.error();
    EXPECT_TRUE(records::nomina(*ricordati, b));
    EXPECT_TRUE(records::nomina(*ricordati, a));
    for (const auto& e : stdfs::directory_iterator(u.dati)) {
      const auto est = e.path().extension();
      EXPECT_TRUE(est != ".volo" && est != ".rimessi") << e.path();
    }
  }
}

// An undo killed part-way, then a start that cannot look where the run put the files (a disk
// that fails, a folder of it swapped for a link below the root): the list of what went back,
// and the record, stay for the next start, and the undo after that answers "file non più
// presente" for no file that is back.
TEST(Annullamento, UnaPartenzaCheNonVedeTieneLaListaDellAnnullamentoUcciso) {
  for (bool collegamento : {false, true}) {
    SCOPED_TRACE(collegamento ? "a link below the root" : "the destination fails");
    Annullo u;
    std::vector<std::pair<std::string, std::string>> piano;
    for (const char* c : {"a", "b", "c", "d", "e", "f"})
      piano.push_back({u.file(std::string(c) + ".pdf", c), "Documenti"});
    u.corsa(piano);
    ASSERT_NO_FATAL_FAILURE(u.annulla_e_uccidi(3));

    const auto documenti = u.radice / "Documenti";
    const auto via = u.t / "Documenti-altrove";
    fs::OperazioniFinte guasto;
    if (collegamento) {
      stdfs::rename(documenti, via);
      stdfs::create_directory_symlink(via, documenti);
    } else {
      guasto.guasta_disco(u.radice, EIO);
    }
    records::recupera_registri_orfani(u.dati, guasto);
    EXPECT_TRUE(stdfs::exists(records::percorso_rimessi(u.dati, "run-1-0")));
    if (collegamento) {
      stdfs::remove(documenti);
      stdfs::rename(via, documenti);
    }

    records::recupera_registri_orfani(u.dati);
    auto esito = u.annulla();
    ASSERT_TRUE(esito) << esito.error();
    for (const auto& c : esito->conflitti) ADD_FAILURE() << c.file << ": " << c.motivo;
    EXPECT_EQ(esito->ripristinati, 3u);
    for (const auto& [origine, cartella] : piano)
      EXPECT_EQ(leggi(origine), stdfs::path(origine).stem().string());
    EXPECT_EQ(u.voci(), 0u);
    for (const auto& e : stdfs::directory_iterator(u.dati)) {
      const auto est = e.path().extension();
      EXPECT_TRUE(est != ".volo" && est != ".rimessi") << e.path();
    }
  }
}

TEST(EsitoAnnullamento, FormaCompatta) {
  EXPECT_EQ(
      json::scrivi_compatto(esito_annullamento_in_json({1, {{"/a", "file non più presente"}}})),
      R"({"ripristinati":1,"conflitti":[{"file":"/a","motivo":"file non più presente"}]})");
  EXPECT_EQ(json::scrivi_compatto(esito_annullamento_in_json({})),
            R"({"ripristinati":0,"conflitti":[]})");
}

}  // namespace
}  // namespace velmasta::organizer
