/*
 * Checks the run journal end to end. It covers the one-object-per-line encoding of header, folder
 * and move records, the strict rules for reading a single line, and rebuilding a diary entry from
 * a journal's whole text. It also covers writing through an open journal and recovering orphaned
 * journals into the diary. RegistroTest gives each test a fresh temporary folder with a data
 * directory path beneath it, and RecuperoTest adds helpers to plant files there and read the diary
 * back. Several tests depend on call order: open, record, then remove the journal or leave it for
 * a later recovery pass.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "platform/flag.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

using Header = RigaJsonl::Header;
using Cartella = RigaJsonl::Cartella;
using Movimento = RigaJsonl::Movimento;

TEST(RigaJsonl, ByteEsattiDelleRighe) {
  EXPECT_EQ(
      serializza_riga_jsonl({Header{"run-1-0", 1700000000, "D:\\Ordinati"}}),
      R"({"t":"header","id_run":"run-1-0","creato":1700000000,"destinazione_root":"D:\\Ordinati"})");
  EXPECT_EQ(serializza_riga_jsonl({Cartella{"D:\\Ordinati\\\"Attività\"\t\x01"}}),
            "{\"t\":\"cartella\",\"path\":\"D:\\\\Ordinati\\\\\\\"Attività\\\"\\t\\u0001\"}");
  EXPECT_EQ(serializza_riga_jsonl({Movimento{"C:\\a.pdf", "D:\\b (2).pdf", true}}),
            R"({"t":"movimento","da":"C:\\a.pdf","a":"D:\\b (2).pdf","rinominato":true})");
}

TEST(RigaJsonl, RegoleDiLettura) {
  struct Caso {
    std::string riga;
    bool buona;
  };
  // Accepted: surrounding whitespace and CRLF, any key order, unknown extra fields, and a "creato"
  // up to 18446744073709551615. Rejected: one more than that, a negative, a decimal or exponent
  // form, a missing field, a wrong-case tag, repeated keys, a wrong type, trailing content, a
  // non-object, a leading byte-order mark, a lone byte that is not valid UTF-8, and the empty
  // string.
  std::vector<Caso> casi = {
      {R"({"t":"cartella","path":"x"})", true},
      {" \t{\"path\":\"x\",\"t\":\"cartella\"}\r\n ", true},
      {R"({"t":"movimento","extra":12.5,"da":"a","a":"b","rinominato":false,"z":[null]})", true},
      {R"({"t":"header","id_run":"r","creato":18446744073709551615,"destinazione_root":"d"})",
       true},
      {R"({"t":"header","id_run":"r","creato":18446744073709551616,"destinazione_root":"d"})",
       false},
      {R"({"t":"header","id_run":"r","creato":-1,"destinazione_root":"d"})", false},
      {R"({"t":"header","id_run":"r","creato":1.0,"destinazione_root":"d"})", false},
      {R"({"t":"header","id_run":"r","creato":1e3,"destinazione_root":"d"})", false},
      {R"({"t":"header","id_run":"r","destinazione_root":"d"})", false},
      {R"({"t":"Header","id_run":"r","creato":1,"destinazione_root":"d"})", false},
      {R"({"t":"cartella","t":"cartella","path":"x"})", false},
      {R"({"t":"cartella","path":"x","path":"y"})", false},
      {R"({"path":"x"})", false},
      {R"({"t":3,"path":"x"})", false},
      {R"({"t":"cartella","path":null})", false},
      {R"({"t":"movimento","da":"a","a":"b","rinominato":"true"})", false},
      {R"({"t":"cartella","path":"x"} {})", false},
      {R"(["cartella"])", false},
      {"\xEF\xBB\xBF{\"t\":\"cartella\",\"path\":\"x\"}", false},
      {"{\"t\":\"cartella\",\"path\":\"Attivit\xC3\"}", false},
      {"", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(deserializza_riga_jsonl(c.riga).has_value(), c.buona) << c.riga;
  }
  // The error texts are compared verbatim, so any change to the parser's wording breaks these two
  // checks.
  EXPECT_EQ(deserializza_riga_jsonl(R"({"t":"Header"})").error(),
            "unknown variant `Header`, expected one of `header`, `cartella`, `movimento`");
  EXPECT_EQ(deserializza_riga_jsonl(R"({"path":"x"})").error(), "missing field `t`");
  // Keys in reverse order still decode to the same move.
  auto m = deserializza_riga_jsonl(R"({"rinominato":true,"a":"b","da":"a","t":"movimento"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (RigaJsonl{Movimento{"a", "b", true}}));
}

// Canned lines shared by the tests below: H and H2 are headers of two different runs with
// different start values and roots, and M2 has non-ASCII letters in both of its paths.
const std::string H = R"({"t":"header","id_run":"run-9-1","creato":9,"destinazione_root":"D:\\O"})";
const std::string H2 =
    R"({"t":"header","id_run":"run-9-2","creato":10,"destinazione_root":"E:\\P"})";
const std::string C = R"({"t":"cartella","path":"D:\\O\\Foto"})";
const std::string M1 =
    R"({"t":"movimento","da":"C:\\1.jpg","a":"D:\\O\\Foto\\1.jpg","rinominato":false})";
const std::string M2 =
    R"({"t":"movimento","da":"C:\\Attività.txt","a":"D:\\O\\Attività (2).txt","rinominato":true})";

// D1 and D2 are the decoded forms of M1 and M2, used to build expected entries.
const MovimentoDiario D1{"C:\\1.jpg", "D:\\O\\Foto\\1.jpg", false};
const MovimentoDiario D2{"C:\\Attività.txt", "D:\\O\\Attività (2).txt", true};

TEST(RicostruisciVoce, Righe) {
  const VoceDiario intera{"run-9-1", 9, "D:\\O", {D1, D2}, {"D:\\O\\Foto"}};
  const VoceDiario solo_prima{"run-9-1", 9, "D:\\O", {D1}, {"D:\\O\\Foto"}};
  struct Caso {
    std::string testo;
    std::optional<VoceDiario> voce;
  };
  // Traced rules: LF and CRLF both end lines, and blank or whitespace-only lines (U+3000 included)
  // are skipped. A torn or malformed line is dropped while later lines still count. A header
  // discards everything read before it, so "C M2 H C M1" and "H2 M2 H C M1" both keep only M1. A
  // result with no moves, no valid header, or a byte-order mark spoiling the header gives no
  // entry.
  std::vector<Caso> casi = {
      {H + "\n" + C + "\n" + M1 + "\n" + M2 + "\n", intera},
      {H + "\r\n" + C + "\r\n\r\n  \t\n" + M1 + "\r\n\u3000\n" + M2, intera},
      {H + "\n" + C + "\n" + M1 + "\n" + M2.substr(0, 30), solo_prima},
      // Cut inside the two bytes of "à": only that line is lost.
      {H + "\n" + C + "\n" + M1 + "\n" + M2.substr(0, M2.find("à") + 1), solo_prima},
      {H + "\n" + C + "\n" + M1 + "\n{rotta}\n" + M2 + "\n", solo_prima},
      {C + "\n" + M2 + "\n" + H + "\n" + C + "\n" + M1 + "\n", solo_prima},
      {H2 + "\n" + M2 + "\n" + H + "\n" + C + "\n" + M1 + "\n", solo_prima},
      {H + "\n" + C + "\n" + C + "\n", std::nullopt},
      {M1 + "\n" + M2 + "\n", std::nullopt},
      {"\xEF\xBB\xBF" + H + "\n" + M1 + "\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(ricostruisci_voce(c.testo), c.voce) << c.testo;
  }
  // Folders are not deduplicated on reading.
  auto doppia = ricostruisci_voce(H + "\n" + C + "\n" + C + "\n" + M1);
  // The extra M1 line is what makes this an entry at all: without a move the text would give
  // nothing.
  ASSERT_TRUE(doppia);
  EXPECT_EQ(doppia->cartelle_create.size(), 2u);
}

// Fixture. The data directory is only a path here and is not created, which CartellaDatiMancante
// relies on.
class RegistroTest : public ::testing::Test {
 protected:
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";

  // Reports both failure layers: the outer one carries an error text, and the inner one is empty
  // when the name is taken. The default id, the 9 and "D:\\O" make the header equal H.
  RegistroEsecuzione apri(const std::string& id = "run-9-1") {
    auto r = apri_registro_esecuzione(dati, id, 9, "D:\\O");
    if (!r) ADD_FAILURE() << r.error();
    if (r && !*r) ADD_FAILURE() << "name taken";
    return std::move(**r);
  }
};

// The header is on disk as soon as the journal opens. The same folder twice is written once, but
// folders are compared case-sensitively, so "foto" gets its own line. Moves are never merged: D1
// twice gives two lines. The in-memory entry mirrors the file. After prendi_voce takes the entry,
// elimina_registro consumes the journal and removes its file.
TEST_F(RegistroTest, ScrivePrimaDiOgniEvento) {
  auto r = apri();
  EXPECT_EQ(prova::leggi(r.percorso()), H + "\n");
  r.registra_cartella_creata("D:\\O\\Foto");
  r.registra_cartella_creata("D:\\O\\Foto");
  r.registra_cartella_creata("D:\\O\\foto");
  r.registra_movimento(D1);
  r.registra_movimento(D1);
  EXPECT_EQ(prova::leggi(r.percorso()), H + "\n" + C + "\n" +
                                            R"({"t":"cartella","path":"D:\\O\\foto"})" + "\n" + M1 +
                                            "\n" + M1 + "\n");
  EXPECT_EQ(r.voce(),
            (VoceDiario{"run-9-1", 9, "D:\\O", {D1, D1}, {"D:\\O\\Foto", "D:\\O\\foto"}}));
  auto percorso = r.percorso();
  EXPECT_EQ(percorso, dati / "run-9-1.jsonl");
  auto voce = r.prendi_voce();
  EXPECT_EQ(voce.spostamenti.size(), 2u);
  elimina_registro(std::move(r));
  EXPECT_FALSE(stdfs::exists(percorso));
}

// A journal already there is another run's, left for the recovery: it is never emptied, and
// its name is taken whatever stands there.
TEST_F(RegistroTest, UnNomePresoNonSiTocca) {
  const std::string vecchio = "vecchio contenuto di un'altra corsa\n";
  t.scrivi("dati/run-9-1.jsonl", vecchio);
  // The name counts as taken both for a file and for a directory: the inner result is empty and
  // the existing bytes are left as they were.
  auto r = apri_registro_esecuzione(dati, "run-9-1", 9, "D:\\O");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(prova::leggi(dati / "run-9-1.jsonl"), vecchio);
  stdfs::create_directories(dati / "run-1-0.jsonl");
  auto cartella = apri_registro_esecuzione(dati, "run-1-0", 1, "D:\\O");
  ASSERT_TRUE(cartella) << cartella.error();
  EXPECT_FALSE(*cartella);
}

TEST_F(RegistroTest, ErroriDiApertura) {
  // The data path is a regular file, so creating the directory fails and the outer result is an
  // error, not a taken name.
  t.scrivi("dati", "un file dove andrebbe la cartella");
  EXPECT_FALSE(apri_registro_esecuzione(dati, "run-1-0", 1, "D:\\O"));
}

// The journal of a run in progress is locked: a second opening, as the recovery of another
// process would make, is refused while the first is open.
TEST_F(RegistroTest, UnRegistroApertoEBloccato) {
  // While the journal is open, a second opening of the same file is refused with bloccato() true.
  // Recovery then adds nothing, leaves the journal's bytes as they are, and creates no
  // diario.json.
  auto r = apri();
  ASSERT_TRUE(r.registra_movimento(D1));
  auto altro = fs::FileBloccato::apri(r.percorso(), fs::Apertura::Esistente);
  ASSERT_FALSE(altro);
  EXPECT_TRUE(altro.error().bloccato());
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_EQ(prova::leggi(r.percorso()), H + "\n" + M1 + "\n");
  EXPECT_FALSE(stdfs::exists(dati / "diario.json"));
}

TEST_F(RegistroTest, EliminaSvuotaQuandoNonPuoRimuovere) {
  auto r = apri();
  r.registra_movimento(D1);
  // The name now leads to a folder, so removing it fails; the file the journal holds open is
  // emptied instead.
  stdfs::rename(r.percorso(), dati / "altrove");
  stdfs::create_directories(dati / "run-9-1.jsonl" / "dentro");
  elimina_registro(std::move(r));
  EXPECT_EQ(prova::leggi(dati / "altrove"), "");
  EXPECT_TRUE(stdfs::is_directory(dati / "run-9-1.jsonl"));
}

// Writes beyond the file-size limit fail (EFBIG), a write that crosses it is partial.
class LimiteDimensione {
 public:
  // Ignores SIGXFSZ so that exceeding the limit gives a write error instead of ending the process,
  // and lowers only the soft RLIMIT_FSIZE; the destructor restores both the limit and the previous
  // handler.
  explicit LimiteDimensione(rlim_t byte) {
    vecchio_segnale_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &vecchio_);
    rlimit nuovo = vecchio_;
    nuovo.rlim_cur = byte;
    ::setrlimit(RLIMIT_FSIZE, &nuovo);
  }
  ~LimiteDimensione() {
    ::setrlimit(RLIMIT_FSIZE, &vecchio_);
    std::signal(SIGXFSZ, vecchio_segnale_);
  }

 private:
  rlimit vecchio_{};
  void (*vecchio_segnale_)(int) = nullptr;
};

TEST_F(RegistroTest, UnaScritturaFallitaNonLasciaMezzeRighe) {
  // With room for H, its newline and 10 more bytes, the folder line is cut part-way and the move
  // then has no room at all. The file afterwards is exactly H plus newline, so the torn bytes did
  // not stay, yet the in-memory entry still lists the folder and D1. Once the limit is gone D2
  // appends whole, so rebuilding from disk gives only D2 and no folder.
  auto r = apri();
  {
    // Room for the header and a little more: the folder line is cut off part-way.
    LimiteDimensione limite(H.size() + 1 + 10);
    r.registra_cartella_creata("D:\\O\\Foto");
    r.registra_movimento(D1);
  }
  EXPECT_EQ(prova::leggi(r.percorso()), H + "\n");
  r.registra_movimento(D2);
  EXPECT_EQ(prova::leggi(r.percorso()), H + "\n" + M2 + "\n");
  EXPECT_EQ(r.voce(), (VoceDiario{"run-9-1", 9, "D:\\O", {D1, D2}, {"D:\\O\\Foto"}}));
  EXPECT_EQ(ricostruisci_voce(prova::leggi(r.percorso())),
            (VoceDiario{"run-9-1", 9, "D:\\O", {D2}, {}}));

  // A header that cannot be written fails the opening and leaves a file with no entry.
  {
    // Twenty bytes is shorter than the header line, so the opening fails with the system's
    // message, yet an empty file is left under the run's name.
    LimiteDimensione limite(20);
    EXPECT_EQ(apri_registro_esecuzione(dati, "run-9-3", 9, "D:\\O").error(),
              "File too large (os error 27)");
  }
  EXPECT_EQ(prova::leggi(dati / "run-9-3.jsonl"), "");
}

class RecuperoTest : public RegistroTest {
 protected:
  // lascia writes a file into the data directory, and diario reads the diary back, turning a read
  // failure into a test failure and an empty list.
  void lascia(const std::string& nome, const std::string& testo) {
    t.scrivi("dati/" + nome, testo);
  }
  std::vector<VoceDiario> diario() {
    auto d = leggi_diario(dati);
    EXPECT_TRUE(d) << d.error();
    return d ? *d : std::vector<VoceDiario>{};
  }
};

// Only a regular file whose name ends in lowercase ".jsonl" after a non-empty stem counts as a
// journal: the uppercase name, the bare ".jsonl", the other suffixes and the directory all stay.
// The id in the diary comes from the header, not from the dotted file name.
TEST_F(RecuperoTest, QualiNomiSonoRegistri) {
  const std::string registro = H + "\n" + M1 + "\n";
  for (std::string nome : {"A.JSONL", ".jsonl", "x.jsonl.bak", "x.jsonlx"}) {
    lascia(nome, registro);
  }
  stdfs::create_directories(dati / "cartella.jsonl");
  lascia("run.9.1.jsonl", registro);
  EXPECT_EQ(recupera_registri_orfani(dati), 1u);
  EXPECT_FALSE(stdfs::exists(dati / "run.9.1.jsonl"));
  for (std::string nome : {"A.JSONL", ".jsonl", "x.jsonl.bak", "x.jsonlx", "cartella.jsonl"}) {
    EXPECT_TRUE(stdfs::exists(dati / nome)) << nome;
  }
  EXPECT_EQ(diario(), (std::vector<VoceDiario>{{"run-9-1", 9, "D:\\O", {D1}, {}}}));
}

TEST_F(RecuperoTest, AggiungeOgniRunUnaVoltaSola) {
  ASSERT_TRUE(aggiungi_voce_diario(dati, {"vecchia", 1, "D:\\O", {D1, D2}, {}}));
  // This journal has no final newline on M2, yet its run is still recovered.
  lascia("run-9-1.jsonl", H + "\n" + C + "\n" + M1 + "\n" + M2 + "\n");
  lascia("run-9-2.jsonl", H2 + "\n" + M2);
  lascia("solo-cartelle.jsonl", H + "\n" + C + "\n");
  lascia("rotto.jsonl", "\xEF\xBB\xBF" + H + "\n" + M1 + "\n");
  lascia("non-utf8.jsonl", "\xFF\xFE\n" + H + "\n" + M1 + "\n");
  // Its run already reached the journal: the process stopped before removing the file.
  lascia("gia-nel-diario.jsonl",
         R"({"t":"header","id_run":"vecchia","creato":1,"destinazione_root":"x"})"
         "\n" +
             M1 + "\n");
  // Only the two runs added are counted. The journals with only folders, with a byte-order mark,
  // with a bad first line, and the one whose run is already in the diary add nothing here.
  EXPECT_EQ(recupera_registri_orfani(dati), 2u);
  auto voci = diario();
  ASSERT_EQ(voci.size(), 3u);
  EXPECT_EQ(voci[0].id_run, "vecchia");
  std::set<std::string> nuove{voci[1].id_run, voci[2].id_run};
  EXPECT_EQ(nuove, (std::set<std::string>{"run-9-1", "run-9-2"}));
  for (const auto& v : voci) {
    if (v.id_run == "run-9-1") {
      EXPECT_EQ(v, (VoceDiario{"run-9-1", 9, "D:\\O", {D1, D2}, {"D:\\O\\Foto"}}));
    } else if (v.id_run == "run-9-2") {
      EXPECT_EQ(v, (VoceDiario{"run-9-2", 10, "E:\\P", {D2}, {}}));
    }
  }
  // Afterwards the data directory holds only the diary: each planted journal is gone, and a second
  // pass finds nothing.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dati), stdfs::directory_iterator()), 1);
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_EQ(diario().size(), 3u);
}

// A run of an earlier process may have had the same name (the same second, the counter from 0
// again): a journal whose entry lacks some of its moves is another run, and it joins the journal
// under a new name, its header's start and root kept. One whose every move is there already
// is that very run, which reached the journal before its file went.
TEST_F(RecuperoTest, StessoNomeConMenoMosseEUnAltraCorsa) {
  ASSERT_TRUE(aggiungi_voce_diario(dati, {"run-9-1", 9, "D:\\O", {D2}, {}}));
  lascia("run-9-1.jsonl", H + "\n" + C + "\n" + M1 + "\n" + M2 + "\n");
  // Resetting the counter makes the new name predictable: the renamed run comes out as run-9-0,
  // keeping start 9 and root "D:\\O".
  CONTATORE_RUN.store(0);
  EXPECT_EQ(recupera_registri_orfani(dati), 1u);
  EXPECT_EQ(diario(),
            (std::vector<VoceDiario>{{"run-9-1", 9, "D:\\O", {D2}, {}},
                                     {"run-9-0", 9, "D:\\O", {D1, D2}, {"D:\\O\\Foto"}}}));
  EXPECT_FALSE(stdfs::exists(dati / "run-9-1.jsonl"));

  // run-9-0 in the diary already holds D2, the only move here, so this file counts as that same
  // run: nothing is added and the file is removed.
  lascia("run-9-0.jsonl",
         R"({"t":"header","id_run":"run-9-0","creato":9,"destinazione_root":"D:\\O"})"
         "\n" +
             M2 + "\n");
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_EQ(diario().size(), 2u);
  EXPECT_FALSE(stdfs::exists(dati / "run-9-0.jsonl"));
}

TEST_F(RecuperoTest, DiarioDannegiatoNonPerdeNulla) {
  // The diary is cut short, so it cannot be parsed. Recovery then adds nothing and rewrites
  // nothing: the diary bytes and the journal survive, while the empty journal is still removed.
  const std::string rotto = "[{\"id_run\":";
  lascia("diario.json", rotto);
  lascia("run-9-1.jsonl", H + "\n" + M1 + "\n");
  lascia("vuoto.jsonl", "");
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_EQ(prova::leggi(dati / "diario.json"), rotto);
  EXPECT_EQ(prova::leggi(dati / "run-9-1.jsonl"), H + "\n" + M1 + "\n");
  EXPECT_FALSE(stdfs::exists(dati / "vuoto.jsonl"));
}

TEST_F(RecuperoTest, CartellaDatiMancante) {
  // With no data directory, recovery returns 0 and does not create one.
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_FALSE(stdfs::exists(dati));
}

TEST_F(RecuperoTest, RimuoveLaCopiaInterrotta) {
  // A ".copia" record holds the path of a half-made copy. For the recovered run that file is
  // deleted while the user's file beside it stays. The record naming a folder and the empty record
  // are removed without touching anything else. The count covers only the journal.
  auto provvisorio = t.scrivi("Ordinati/Foto/.copia-in-corso", "metà file");
  auto utente = t.scrivi("Ordinati/Foto/mio.jpg", "foto");
  lascia("run-9-1.jsonl", H + "\n" + M1 + "\n");
  lascia("run-9-1.copia", provvisorio.native());
  // A copy record whose journal is gone, naming a folder: only the record goes.
  lascia("run-8-0.copia", (t / "Ordinati").native());
  lascia("run-7-0.copia", "");
  EXPECT_EQ(recupera_registri_orfani(dati), 1u);
  EXPECT_FALSE(stdfs::exists(provvisorio));
  EXPECT_TRUE(stdfs::is_directory(t / "Ordinati"));
  EXPECT_EQ(prova::leggi(utente), "foto");
  for (std::string nome : {"run-9-1.copia", "run-8-0.copia", "run-7-0.copia", "run-9-1.jsonl"}) {
    EXPECT_FALSE(stdfs::exists(dati / nome)) << nome;
  }
}

TEST_F(RecuperoTest, LasciaLaCopiaDiUnRunInCorso) {
  // The journal stays open, so the run is in progress: its copy record and the half-made file are
  // both kept.
  auto provvisorio = t.scrivi("Ordinati/.copia-in-corso", "metà file");
  auto r = apri();
  lascia("run-9-1.copia", provvisorio.native());
  EXPECT_EQ(recupera_registri_orfani(dati), 0u);
  EXPECT_TRUE(stdfs::exists(provvisorio));
  EXPECT_TRUE(stdfs::exists(dati / "run-9-1.copia"));
}

}  // namespace
}  // namespace velmasta::records
