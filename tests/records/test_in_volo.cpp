#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/file_bloccato.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;
using prova::leggi;

// As the mover records it: device, inode and birth.
IdentitaFile identita_di(const stdfs::path& p) {
  auto m = fs::operazioni_di_sistema().stato(p, false);
  EXPECT_TRUE(m) << p;
  return m ? records::identita_di(*m) : IdentitaFile{};
}

// A file about to be moved from "sorgenti" to "Ordinati", as the mover records it on a disk
// that keeps its inode numbers.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path origine = t.scrivi("sorgenti/fattura.pdf", "contenuto");
  stdfs::path bersaglio = t / "Ordinati" / "fattura.pdf";
  stdfs::path provvisorio = t / "Ordinati" / ".velmasta-copia-1-0";
  FileInVolo f;

  explicit Scena(Verso verso = Verso::Esecuzione) {
    stdfs::create_directories(bersaglio.parent_path());
    stdfs::last_write_time(origine, stdfs::last_write_time(origine) - std::chrono::hours(30));
    struct stat st {};
    EXPECT_EQ(::stat(origine.c_str(), &st), 0);
    f = {verso,
         origine.native(),
         9,
         st.st_mtim.tv_sec,
         st.st_mtim.tv_nsec,
         identita_di(origine),
         bersaglio.native(),
         false,
         provvisorio.native(),
         std::nullopt,
         (t / "sorgenti").native(),
         (t / "Ordinati").native()};
    f.volume_bersaglio = identita_di(bersaglio.parent_path()).volume;
    f.inode_stabili_origine = f.inode_stabili_bersaglio = true;
  }
  // A copy of the origin at `p` with its time, as the verified copy makes it.
  void copia_in(const stdfs::path& p) {
    stdfs::copy_file(origine, p);
    stdfs::last_write_time(p, stdfs::last_write_time(origine));
  }
};

TEST(InVolo, RigheELUltimaIntera) {
  Scena s;
  FileInVolo con_copia = s.f;
  con_copia.copia = IdentitaFile{7, 8};
  con_copia.verso = Verso::Annullamento;
  con_copia.modifica_s = -5;
  for (const auto& f : {s.f, con_copia}) {
    auto letta = deserializza_in_volo(serializza_in_volo(f));
    ASSERT_TRUE(letta) << letta.error();
    EXPECT_EQ(*letta, f);
  }
  // One compact object, its members in this order; the roots only when known.
  FileInVolo esatto{
      Verso::Annullamento,      "/s/\"a\"\\b.pdf",  3,    -1,  5, {1, 2}, "/O/a.pdf", true,
      "/O/.velmasta-copia-1-0", IdentitaFile{7, 8}, "/O", "/s"};
  EXPECT_EQ(serializza_in_volo(esatto),
            R"({"verso":"annullamento","origine":"/s/\"a\"\\b.pdf","dimensione":3,"modifica_s":-1,)"
            R"("modifica_ns":5,"identita":{"volume":1,"inode":2},"bersaglio":"/O/a.pdf",)"
            R"("rinominato":true,"provvisorio":"/O/.velmasta-copia-1-0",)"
            R"("copia":{"volume":7,"inode":8},"radice_origine":"/O","radice_bersaglio":"/s"})");
  esatto.radice_origine.reset();
  esatto.radice_bersaglio.reset();
  esatto.copia.reset();
  EXPECT_TRUE(serializza_in_volo(esatto).ends_with(
      R"("provvisorio":"/O/.velmasta-copia-1-0","copia":null})"));
  EXPECT_EQ(deserializza_in_volo(serializza_in_volo(esatto)), esatto);
  // What a record names of the disks and of a start's filling, only where known; an earlier
  // build's reader skips them.
  FileInVolo pieno = esatto;
  pieno.identita.nascita = -7;
  pieno.copia = IdentitaFile{7, 8, 1'700'000'000'123'456'789};
  pieno.marchio_origine = "uuid:a";
  pieno.marchio_bersaglio = "btrfs:b/c";
  pieno.volume_bersaglio = 42;
  pieno.inode_stabili_bersaglio = true;
  pieno.ricopia = "/O/a (2).pdf";
  EXPECT_EQ(serializza_in_volo(pieno),
            R"({"verso":"annullamento","origine":"/s/\"a\"\\b.pdf","dimensione":3,"modifica_s":-1,)"
            R"("modifica_ns":5,"identita":{"volume":1,"inode":2,"nascita":-7},)"
            R"("bersaglio":"/O/a.pdf","rinominato":true,"provvisorio":"/O/.velmasta-copia-1-0",)"
            R"("copia":{"volume":7,"inode":8,"nascita":1700000000123456789},)"
            R"("marchio_origine":"uuid:a","marchio_bersaglio":"btrfs:b/c","volume_bersaglio":42,)"
            R"("inode_stabili_bersaglio":true,"ricopia":"/O/a (2).pdf"})");
  EXPECT_EQ(deserializza_in_volo(serializza_in_volo(pieno)), pieno);
  EXPECT_FALSE(
      deserializza_in_volo(R"({"verso":"esecuzione","origine":"/s","dimensione":1,)"
                           R"("modifica_s":1,"modifica_ns":1,"identita":{"volume":1,)"
                           R"("inode":2},"bersaglio":"/O","rinominato":false,)"
                           R"("provvisorio":"/O/.v","copia":null,"volume_bersaglio":-1})"));
  const std::string a = serializza_in_volo(s.f), b = serializza_in_volo(con_copia);
  EXPECT_EQ(ultimo_in_volo(a + "\n" + b + "\n"), con_copia);
  // A line a crash cut short has no line feed; a damaged line counts for nothing.
  EXPECT_EQ(ultimo_in_volo(a + "\n" + b), s.f);
  EXPECT_EQ(ultimo_in_volo(a + "\n" + b.substr(0, b.size() / 2) + "\n"), s.f);
  EXPECT_EQ(ultimo_in_volo(a + "\n{\"verso\":\"altro\"}\n"), s.f);
  EXPECT_FALSE(ultimo_in_volo(""));
  EXPECT_FALSE(ultimo_in_volo(a));
}

TEST(InVolo, IlRegistroBloccatoCrescePoiRicomincia) {
  Scena s;
  auto r = RegistroInVolo::apri(s.dati, "run-1-0");
  ASSERT_TRUE(r) << r.error();
  const auto file = percorso_in_volo(s.dati, "run-1-0");
  EXPECT_TRUE(fs::FileBloccato::apri(file, fs::Apertura::Esistente).error().bloccato());
  ASSERT_TRUE(r->annota(s.f));
  ASSERT_TRUE(r->annota(s.f));
  EXPECT_EQ(leggi(file), serializza_in_volo(s.f) + "\n" + serializza_in_volo(s.f) + "\n");
  // Past its limit it starts again, but never at a line naming a copy of ours.
  while (stdfs::file_size(file) <= 64 * 1024) ASSERT_TRUE(r->annota(s.f));
  FileInVolo con_copia = s.f;
  con_copia.copia = IdentitaFile{1, 2};
  ASSERT_TRUE(r->annota(con_copia));
  EXPECT_GT(stdfs::file_size(file), 64u * 1024);
  EXPECT_EQ(ultimo_in_volo(leggi(file)), con_copia);
  ASSERT_TRUE(r->annota(s.f));
  EXPECT_EQ(leggi(file), serializza_in_volo(s.f) + "\n");
  std::move(*r).elimina();
  EXPECT_FALSE(stdfs::exists(file));
}

struct CasoVolo {
  const char* caso;
  Verso verso;
  std::function<void(Scena&)> prepara;   // the disk at the crash, and what the record knew
  const char* spostato;                  // where the move counts as done, or null
  bool origine, bersaglio, provvisorio;  // what exists afterwards
  bool numerato = false;                 // and "fattura (2).pdf" beside the target
};

// The lines a start adds to the record it settles.
struct Righe final : AnnotazioniInVolo {
  std::vector<FileInVolo> righe;
  Esito<void> annota(const FileInVolo& f) override {
    righe.push_back(f);
    return {};
  }
};

// Each state of the in-flight record against each state on disk.
TEST(SistemaInVolo, OgniStatoDelDisco) {
  const auto E = Verso::Esecuzione;
  const char* AL_BERSAGLIO = "fattura.pdf";
  const char* NUMERATO = "fattura (2).pdf";
  const std::vector<CasoVolo> casi = {
      {"nulla ancora mosso", E, [](Scena&) {}, nullptr, true, false, false},
      {"copia a metà, identità non ancora scritta", E,
       [](Scena& s) { s.t.scrivi("Ordinati/.velmasta-copia-1-0", "cont"); }, nullptr, true, false,
       false},
      {"copia intera non ancora al suo posto", E,
       [](Scena& s) {
         s.copia_in(s.provvisorio);
         s.f.copia = identita_di(s.provvisorio);
       },
       nullptr, true, false, false},
      {"rinominato", E, [](Scena& s) { stdfs::rename(s.origine, s.bersaglio); }, AL_BERSAGLIO,
       false, true, false},
      {"copiato e originale tolto", E,
       [](Scena& s) {
         s.copia_in(s.bersaglio);
         s.f.copia = identita_di(s.bersaglio);
         stdfs::remove(s.origine);
       },
       AL_BERSAGLIO, false, true, false},
      {"copiato su un file system dal tempo grossolano", E,
       [](Scena& s) {
         stdfs::copy_file(s.origine, s.bersaglio);
         s.f.copia = identita_di(s.bersaglio);
         stdfs::remove(s.origine);
       },
       AL_BERSAGLIO, false, true, false},
      {"collegamento fisso prima della rimozione", E,
       [](Scena& s) { stdfs::create_hard_link(s.origine, s.bersaglio); }, nullptr, true, false,
       false},
      {"copia al suo posto, originale non ancora tolto", E,
       [](Scena& s) {
         s.copia_in(s.bersaglio);
         s.f.copia = identita_di(s.bersaglio);
       },
       nullptr, true, false, false},
      {"al bersaglio un file uguale dell'utente", E, [](Scena& s) { s.copia_in(s.bersaglio); },
       nullptr, true, true, false},
      {"al bersaglio un file uguale dell'utente, la copia era un'altra", E,
       [](Scena& s) {
         s.copia_in(s.bersaglio);
         s.copia_in(s.provvisorio);
         s.f.copia = identita_di(s.provvisorio);
       },
       nullptr, true, true, false},
      // Both versions stay, the copy journalled: a duplicate of an older version at worst.
      {"copia al suo posto ma l'originale è cambiato", E,
       [](Scena& s) {
         s.copia_in(s.bersaglio);
         s.f.copia = identita_di(s.bersaglio);
         s.t.scrivi("sorgenti/fattura.pdf", "cambiato!");
       },
       AL_BERSAGLIO, true, true, false},
      // The copy was whole before the record heard of it: it is the file, beside the user's.
      {"originale sparito, al bersaglio un altro file", E,
       [](Scena& s) {
         s.t.scrivi("Ordinati/fattura.pdf", "altro file dell'utente");
         s.t.scrivi("Ordinati/.velmasta-copia-1-0", "contenuto");
         stdfs::remove(s.origine);
       },
       NUMERATO, false, true, false, true},
      {"copia intera non ancora nel registro, originale sparito", E,
       [](Scena& s) {
         s.copia_in(s.provvisorio);
         stdfs::remove(s.origine);
       },
       AL_BERSAGLIO, false, true, false},
      {"copia intera non ancora nel registro, originale presente", E,
       [](Scena& s) { s.copia_in(s.provvisorio); }, nullptr, true, false, false},
      {"rinominato, poi un file nuovo all'origine", E,
       [](Scena& s) {
         stdfs::rename(s.origine, s.bersaglio);
         s.t.scrivi("sorgenti/fattura.pdf", "nuovo");
       },
       AL_BERSAGLIO, true, true, false},
      {"rinominato, poi il file è cresciuto", E,
       [](Scena& s) {
         stdfs::rename(s.origine, s.bersaglio);
         std::ofstream(s.bersaglio, std::ios::app) << " e altro";
       },
       AL_BERSAGLIO, false, true, false},
      // A root that is now a link is followed, as the run followed it.
      {"rinominato, poi la radice del bersaglio diventa un collegamento", E,
       [](Scena& s) {
         stdfs::rename(s.origine, s.bersaglio);
         stdfs::rename(s.t / "Ordinati", s.t / "Ordinati-vera");
         stdfs::create_directory_symlink(s.t / "Ordinati-vera", s.t / "Ordinati");
       },
       AL_BERSAGLIO, false, true, false},
      {"originale e bersaglio spariti", E, [](Scena& s) { stdfs::remove(s.origine); }, nullptr,
       false, false, false},
      // The copy took the target's name but that did not reach the disk, while the removal of
      // the original did.
      {"resta solo la copia provvisoria", E,
       [](Scena& s) {
         s.copia_in(s.provvisorio);
         s.f.copia = identita_di(s.provvisorio);
         stdfs::remove(s.origine);
       },
       AL_BERSAGLIO, false, true, false},
      // Another file saved over the original: the copy is all that is left of the file moved.
      {"copia intera, all'origine un altro file", E,
       [](Scena& s) {
         s.copia_in(s.provvisorio);
         s.f.copia = identita_di(s.provvisorio);
         stdfs::rename(s.t.scrivi("sorgenti/nuova.pdf", "un altro file"), s.origine);
       },
       AL_BERSAGLIO, true, true, false},
      // What the file never was as a whole is shown beside the target, not as the move.
      {"resta solo una copia provvisoria incompleta", E,
       [](Scena& s) {
         s.copia_in(s.provvisorio);
         s.f.copia = identita_di(s.provvisorio);
         s.f.dimensione += 1;
         stdfs::remove(s.origine);
       },
       nullptr, false, false, false, true},
      {"copia a metà, poi l'originale riscritto", E,
       [](Scena& s) {
         s.t.scrivi("Ordinati/.velmasta-copia-1-0", "cont");
         s.t.scrivi("sorgenti/fattura.pdf", "CONTENUTO");
       },
       nullptr, true, false, false, true},
      {"copia vuota, originale sparito", E,
       [](Scena& s) {
         s.t.scrivi("Ordinati/.velmasta-copia-1-0", "");
         stdfs::remove(s.origine);
       },
       nullptr, false, false, false},
      {"annullamento rinominato", Verso::Annullamento,
       [](Scena& s) { stdfs::rename(s.origine, s.bersaglio); }, AL_BERSAGLIO, false, true, false},
      {"annullamento con la copia al posto", Verso::Annullamento,
       [](Scena& s) {
         s.copia_in(s.bersaglio);
         s.f.copia = identita_di(s.bersaglio);
       },
       nullptr, true, false, false},
  };
  for (const auto& c : casi) {
    Scena s(c.verso);
    const std::string prima = leggi(s.origine);
    c.prepara(s);
    Righe righe;
    auto mossa =
        sistema_in_volo(s.f, fs::operazioni_di_sistema(), Decisione::Nessuna, &righe).mossa;
    EXPECT_EQ(mossa.has_value(), c.spostato != nullptr) << c.caso;
    const stdfs::path numerato = s.bersaglio.parent_path() / NUMERATO;
    if (mossa && c.spostato) {
      const stdfs::path a = s.bersaglio.parent_path() / c.spostato;
      EXPECT_EQ(*mossa, (MovimentoDiario{s.origine.native(), a.native(), a == numerato})) << c.caso;
    }
    EXPECT_EQ(stdfs::exists(s.origine), c.origine) << c.caso;
    EXPECT_EQ(stdfs::exists(s.bersaglio), c.bersaglio) << c.caso;
    EXPECT_EQ(stdfs::exists(s.provvisorio), c.provvisorio) << c.caso;
    EXPECT_EQ(stdfs::exists(numerato), c.numerato) << c.caso;
    // Whatever was settled, the bytes moved are still somewhere a user sees.
    bool trovati = false;
    for (const auto& p : {s.origine, s.bersaglio, numerato}) {
      std::error_code ec;
      if (stdfs::is_regular_file(p, ec) && leggi(p).starts_with(prima.substr(0, 4))) trovati = true;
    }
    if (c.origine || c.bersaglio || c.numerato) {
      EXPECT_TRUE(trovati) << c.caso;
    }
  }
}

class RecuperoInVolo : public ::testing::Test {
 protected:
  Scena s;
  const std::string id = "run-9-1";
  const std::string header =
      R"({"t":"header","id_run":"run-9-1","creato":9,"destinazione_root":"/O"})";

  void registro(const std::string& righe) {
    s.t.scrivi("dati/" + id + ".jsonl", header + "\n" + righe);
  }
  void in_volo(const FileInVolo& f) {
    s.t.scrivi("dati/" + id + ".volo", serializza_in_volo(f) + "\n");
  }
  std::vector<VoceDiario> diario() {
    auto d = leggi_diario(s.dati);
    EXPECT_TRUE(d) << d.error();
    return d ? *d : std::vector<VoceDiario>{};
  }
  // Nothing of the run's own is left in the data folder.
  void dati_puliti() {
    for (const auto& e : stdfs::directory_iterator(s.dati)) {
      EXPECT_EQ(e.path().filename(), "diario.json") << e.path();
    }
  }
};

const MovimentoDiario M0{"/s/prima.pdf", "/O/prima.pdf", false};
const std::string R0 =
    R"({"t":"movimento","da":"/s/prima.pdf","a":"/O/prima.pdf","rinominato":false})";

TEST_F(RecuperoInVolo, LoSpostamentoSenzaRigaEntraNellaVoce) {
  registro(R0 + "\n");
  s.f.rinominato = true;
  in_volo(s.f);
  stdfs::rename(s.origine, s.bersaglio);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 1u);
  EXPECT_EQ(diario(),
            (std::vector<VoceDiario>{{id, 9, "/O", {M0, {s.origine, s.bersaglio, true}}, {}}}));
  dati_puliti();
}

TEST_F(RecuperoInVolo, UnaRigaGiaScrittaNonSiRipete) {
  const MovimentoDiario m{s.origine, s.bersaglio, false};
  registro(R0 + "\n" + serializza_riga_jsonl({RigaJsonl::Movimento{m.da, m.a, false}}) + "\n");
  in_volo(s.f);
  stdfs::rename(s.origine, s.bersaglio);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 1u);
  EXPECT_EQ(diario(), (std::vector<VoceDiario>{{id, 9, "/O", {M0, m}, {}}}));
}

TEST_F(RecuperoInVolo, UnaCorsaConLoSoloFileInVolo) {
  registro("");
  in_volo(s.f);
  stdfs::rename(s.origine, s.bersaglio);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 1u);
  EXPECT_EQ(diario(),
            (std::vector<VoceDiario>{{id, 9, "/O", {{s.origine, s.bersaglio, false}}, {}}}));
  dati_puliti();
}

// Killed just after a move and before its journal line, then started while a new file stands
// at the origin, or after the moved file grew: the file at the target is still ours by its
// identity, and the journal names the move. Started while the destination's disk is not
// mounted, where no identity of that disk is recorded: its folder is missing, it holds nothing
// of the run's, and the file, back with its disk, is not named by the journal.
struct Incerto {
  const char* caso;
  std::function<void(Scena&)> dopo;     // after the move, before the start
  std::function<void(Scena&)> ritorno;  // after the start: the disk back
  bool nominato;                        // the journal names the move
};

const Incerto INCERTI[] = {
    {"destination not mounted",
     [](Scena& s) { stdfs::rename(s.t / "Ordinati", s.t / "scollegato"); },
     [](Scena& s) { stdfs::rename(s.t / "scollegato", s.t / "Ordinati"); }, false},
    {"a new file at the origin", [](Scena& s) { s.t.scrivi("sorgenti/fattura.pdf", "nuovo"); },
     [](Scena&) {}, true},
    {"the moved file grew",
     [](Scena& s) { std::ofstream(s.bersaglio, std::ios::app) << " e altro"; }, [](Scena&) {},
     true},
};

class RecuperoIncerto : public RecuperoInVolo, public ::testing::WithParamInterface<int> {};

TEST_P(RecuperoIncerto, LoSpostamentoEntraNellaVoce) {
  const Incerto& c = INCERTI[GetParam()];
  SCOPED_TRACE(c.caso);
  registro(R0 + "\n");
  in_volo(s.f);
  stdfs::rename(s.origine, s.bersaglio);
  c.dopo(s);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 1u);
  std::vector<MovimentoDiario> mosse{M0};
  if (c.nominato) mosse.push_back({s.origine, s.bersaglio, false});
  EXPECT_EQ(diario(), (std::vector<VoceDiario>{{id, 9, "/O", mosse, {}}}));
  dati_puliti();
  c.ritorno(s);
  EXPECT_TRUE(stdfs::is_regular_file(s.bersaglio));
}

INSTANTIATE_TEST_SUITE_P(Casi, RecuperoIncerto, ::testing::Range(0, 3));

// A copy of ours at the target that this start cannot look at: the run is folded without the
// move, which did not happen, and the in-flight record alone stays until a start can remove
// the copy.
TEST_F(RecuperoInVolo, UnaCopiaCheNonSiPuoGuardareTieneIlRegistro) {
  registro(R0 + "\n");
  s.copia_in(s.bersaglio);
  s.f.copia = identita_di(s.bersaglio);
  in_volo(s.f);
  fs::OperazioniFinte ops;
  ops.fallisci_dove(fs::Chiamata::Apri, EIO,
                    [](const fs::Luogo& l) { return l.nome.filename() == "Ordinati"; });
  EXPECT_EQ(recupera_registri_orfani(s.dati, ops), 1u);
  EXPECT_EQ(diario(), (std::vector<VoceDiario>{{id, 9, "/O", {M0}, {}}}));
  EXPECT_TRUE(stdfs::exists(s.bersaglio));
  EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, id)));
  EXPECT_FALSE(stdfs::exists(percorso_registro(s.dati, id)));

  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_FALSE(stdfs::exists(s.bersaglio));
  EXPECT_EQ(leggi(s.origine), "contenuto");
  dati_puliti();
}

// An undo has no line journal: its file in flight is settled alone, and nothing is appended.
TEST_F(RecuperoInVolo, IlFileInVoloDiUnAnnullamento) {
  FileInVolo f = s.f;
  f.verso = Verso::Annullamento;
  s.copia_in(s.bersaglio);
  f.copia = identita_di(s.bersaglio);
  in_volo(f);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_FALSE(stdfs::exists(s.bersaglio));
  EXPECT_EQ(leggi(s.origine), "contenuto");
  EXPECT_TRUE(stdfs::is_empty(s.dati));
}

// An undo cut short: its list names the files already back, its in-flight record the one under
// way. Both are remembered as a finished undo remembers them, and nothing of the undo is left.
TEST_F(RecuperoInVolo, UnAnnullamentoInterrottoRicordaIFileRimessi) {
  const FileRipristinato prima{"/s/prima.pdf", 4, 1'700'000'000};
  s.t.scrivi("dati/" + id + ".rimessi",
             json::scrivi_compatto(ripristinato_in_json(prima)) + "\n{\"path\":\"/s/tronc");
  FileInVolo f = s.f;
  f.verso = Verso::Annullamento;
  in_volo(f);
  stdfs::rename(s.origine, s.bersaglio);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_EQ(leggi_ripristinati(s.dati),
            (std::vector<FileRipristinato>{prima, *rileva_ripristinato(s.bersaglio)}));
  EXPECT_TRUE(diario().empty());
  for (const auto& e : stdfs::directory_iterator(s.dati)) {
    EXPECT_EQ(e.path().filename(), FILE_RIPRISTINATI) << e.path();
  }
}

// A store that cannot be written keeps the list and the record for the next start, which
// remembers the same files.
TEST_F(RecuperoInVolo, AnnullamentoInterrottoSenzaStoreScrivibile) {
  const FileRipristinato prima{"/s/prima.pdf", 4, std::nullopt};
  s.t.scrivi("dati/" + id + ".rimessi", json::scrivi_compatto(ripristinato_in_json(prima)) + "\n");
  FileInVolo f = s.f;
  f.verso = Verso::Annullamento;
  in_volo(f);
  stdfs::rename(s.origine, s.bersaglio);
  stdfs::create_directories(s.dati / "ripristinati.json.tmp");
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_TRUE(stdfs::exists(percorso_rimessi(s.dati, id)));
  EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, id)));

  stdfs::remove(s.dati / "ripristinati.json.tmp");
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_EQ(leggi_ripristinati(s.dati),
            (std::vector<FileRipristinato>{prima, *rileva_ripristinato(s.bersaglio)}));
  EXPECT_FALSE(stdfs::exists(percorso_rimessi(s.dati, id)));
  EXPECT_FALSE(stdfs::exists(percorso_in_volo(s.dati, id)));
}

TEST_F(RecuperoInVolo, UnRegistroBloccatoRestaComE) {
  registro(R0 + "\n");
  auto aperto = RegistroInVolo::apri(s.dati, id);
  ASSERT_TRUE(aperto);
  ASSERT_TRUE(aperto->annota(s.f));
  stdfs::rename(s.origine, s.bersaglio);
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_TRUE(stdfs::exists(percorso_registro(s.dati, id)));
  EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, id)));
  EXPECT_TRUE(diario().empty());

  // The same for the list of an undo still going on.
  auto lista = RegistroRimessi::apri(s.dati, id);
  ASSERT_TRUE(lista);
  lista->rimesso({"/s/prima.pdf", 4, 5});
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_TRUE(stdfs::exists(percorso_rimessi(s.dati, id)));
  EXPECT_FALSE(stdfs::exists(s.dati / FILE_RIPRISTINATI));
}

// A run whose journal write went through but whose folder flush failed keeps its line journal:
// folding it again must not append it twice, nor may a second journal of the same run.
TEST_F(RecuperoInVolo, MaiDueVolteLoStessoRun) {
  registro(R0 + "\n");
  ASSERT_TRUE(aggiungi_voce_diario(s.dati, {id, 9, "/O", {M0}, {}}));
  s.t.scrivi("dati/copia-dello-stesso.jsonl", header + "\n" + R0 + "\n");
  s.t.scrivi("dati/" + id + ".copia.tmp", "/Ordinati/.x");
  EXPECT_EQ(recupera_registri_orfani(s.dati), 0u);
  EXPECT_EQ(diario(), (std::vector<VoceDiario>{{id, 9, "/O", {M0}, {}}}));
  dati_puliti();

  s.t.scrivi("dati/altro.jsonl",
             R"({"t":"header","id_run":"run-3-3","creato":3,"destinazione_root":"/O"})"
             "\n" +
                 R0 + "\n");
  s.t.scrivi("dati/altro-ancora.jsonl",
             R"({"t":"header","id_run":"run-3-3","creato":3,"destinazione_root":"/O"})"
             "\n" +
                 R0 + "\n");
  EXPECT_EQ(recupera_registri_orfani(s.dati), 1u);
  EXPECT_EQ(diario().size(), 2u);
  dati_puliti();
}

}  // namespace
}  // namespace velmasta::records
