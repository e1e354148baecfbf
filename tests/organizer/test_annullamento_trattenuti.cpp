// Undo presses against the records an earlier press put aside, and where a start puts a move it
// completes for a run whose entry is gone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "corse_da_annullare.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;
using records::MovimentoDiario;
using records::VoceDiario;

const std::string INTERNO = "uuid:interno";

struct Annullo : prova::CorseDaAnnullare {
  std::vector<VoceDiario> diario() const {
    auto d = records::leggi_diario(dati);
    EXPECT_TRUE(d) << d.error();
    return d ? *d : std::vector<VoceDiario>{};
  }
  bool ricordato(const std::string& p) const {
    auto r = records::leggi_ripristinati(dati);
    EXPECT_TRUE(r) << r.error();
    return r && records::nomina(*r, p);
  }

  // The in-flight records, line journals and undo lists left in the data folder.
  std::vector<std::string> registri() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dati)) {
      const auto est = e.path().extension();
      if (est == ".volo" || est == ".jsonl" || est == ".rimessi") {
        out.push_back(e.path().filename().string());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every path outside the data folder that holds these bytes.
  std::vector<stdfs::path> con(std::string_view byte) const {
    std::vector<stdfs::path> out;
    for (const auto& e : stdfs::recursive_directory_iterator(t.radice())) {
      if (e.is_regular_file() && !e.path().native().starts_with(dati.native()) &&
          leggi(e.path()) == byte) {
        out.push_back(e.path());
      }
    }
    return out;
  }
};

// Readable forms for the comparisons, so that a failure shows what differs.
std::string testo(const EsitoAnnullamento& e) {
  return json::scrivi_compatto(esito_annullamento_in_json(e));
}
std::string testo(const std::vector<VoceDiario>& voci) {
  return json::scrivi_compatto(records::voci_in_json(voci));
}
std::string testo(const std::vector<MovimentoDiario>& mosse) {
  json::Valore v = json::Valore::array();
  for (const auto& m : mosse) v.push_back(records::movimento_in_json(m));
  return json::scrivi_compatto(v);
}

struct stat stato_di(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// A copy that keeps the original's modification time, as the verified copy does.
void copia_in(const stdfs::path& da, const stdfs::path& a) {
  stdfs::copy_file(da, a);
  stdfs::last_write_time(a, stdfs::last_write_time(da));
}

// What a look finds of each file: bytes, inode and modification time; none when it is gone.
using Impronte =
    std::map<std::string, std::optional<std::tuple<std::string, std::uint64_t, std::int64_t>>>;
Impronte impronte(const std::vector<stdfs::path>& file) {
  Impronte out;
  for (const auto& p : file) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      out[p.native()] = std::nullopt;
    } else {
      out[p.native()] = std::tuple{leggi(p), static_cast<std::uint64_t>(st.st_ino),
                                   st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
  }
  return out;
}

// The record of a move in flight, with the size, time and identity of `origine` as it is now.
records::FileInVolo in_volo(records::Verso verso, const stdfs::path& origine,
                            const stdfs::path& bersaglio, std::uint64_t volume_origine) {
  const auto st = stato_di(origine);
  records::FileInVolo f;
  f.verso = verso;
  f.origine = origine.native();
  f.dimensione = static_cast<std::uint64_t>(st.st_size);
  f.modifica_s = st.st_mtim.tv_sec;
  f.modifica_ns = st.st_mtim.tv_nsec;
  f.identita = {volume_origine, static_cast<std::uint64_t>(st.st_ino)};
  f.bersaglio = bersaglio.native();
  f.provvisorio = (bersaglio.parent_path() / ".velmasta-copia-1-0").native();
  return f;
}

// What keeps a start from settling the killed move back: its copy at the old place cannot be
// removed, or the stick that holds the old place is away (another one is mounted there).
enum class Ostacolo { NonSiElimina, ChiavettaVia };
// Where the kill came: both copies there, or the original gone too (the file is back).
enum class Punto { PrimaDellaRimozione, Tornato };

constexpr std::uint64_t DISCO_CHIAVETTA = 701;
const std::string CHIAVETTA = "uuid:chiavetta";

// A run that moved a, b and c, the old places of b and c on a stick mounted inside the source
// folder, and an undo of it killed in b's move back, once the copy took b's old name.
struct RitornoUcciso : Annullo {
  Ostacolo ostacolo;
  stdfs::path chiavetta = t / "sorgenti" / "chiavetta";
  std::uint64_t interno = stato_di(t.radice()).st_dev;
  std::string a, b, c, id;
  stdfs::path dove_b = radice / "Foto" / "b.pdf";
  stdfs::path dove_c = radice / "Foto" / "c.pdf";
  std::string riga_b;

  RitornoUcciso(Ostacolo o, Punto punto, bool corsa_prima) : ostacolo(o) {
    if (corsa_prima) corsa({{file("prima.pdf", "P"), "Archivio"}});
    a = file("a.pdf", "A");
    b = file("chiavetta/b.pdf", "B");
    c = file("chiavetta/c.pdf", "C");
    corsa({{a, "Documenti"}, {b, "Foto"}, {c, "Foto"}});
    id = "run-" + std::to_string(corse) + "-0";
    riga_b = ritorno_ucciso(b, dove_b, punto);
  }

  // The record of a move back from `dove` to `origine` killed at `punto`, under the run's name.
  std::string ritorno_ucciso(const std::string& origine, const stdfs::path& dove, Punto punto) {
    auto f = in_volo(records::Verso::Annullamento, dove, origine, interno);
    copia_in(dove, origine);
    f.copia = records::IdentitaFile{DISCO_CHIAVETTA, stato_di(origine).st_ino};
    f.radice_origine = radice.native();
    f.radice_bersaglio = sorgenti();
    f.marchio_origine = INTERNO;
    f.marchio_bersaglio = CHIAVETTA;
    f.volume_bersaglio = DISCO_CHIAVETTA;
    f.inode_stabili_origine = f.inode_stabili_bersaglio = true;
    if (punto == Punto::Tornato) stdfs::remove(dove);
    const std::string riga = records::serializza_in_volo(f) + "\n";
    t.scrivi("dati/" + id + ".volo", riga);
    return riga;
  }

  // The calls of a press or a start, while the obstacle lasts or once it is gone.
  void configura(fs::OperazioniFinte& ops, bool ostacolato) const {
    ops.marca(interno, INTERNO);
    ops.rinumera(chiavetta, DISCO_CHIAVETTA);
    const bool via = ostacolato && ostacolo == Ostacolo::ChiavettaVia;
    ops.marca(DISCO_CHIAVETTA, via ? "uuid:un-altra" : CHIAVETTA);
    if (ostacolato && ostacolo == Ostacolo::NonSiElimina) {
      ops.fallisci_dove(Chiamata::Elimina, EROFS, [](const fs::Luogo& l) {
        return l.nome.filename() == "b.pdf" || l.nome.filename() == "c.pdf";
      });
    }
  }
  Esito<EsitoAnnullamento> premi(bool ostacolato,
                                 const std::function<void(fs::OperazioniFinte&)>& anche = {}) {
    fs::OperazioniFinte ops;
    configura(ops, ostacolato);
    if (anche) anche(ops);
    return annulla_ultima_esecuzione(dati, ops);
  }
  void avvia(bool ostacolato) {
    fs::OperazioniFinte ops;
    configura(ops, ostacolato);
    records::recupera_registri_orfani(dati, ops);
  }
};

// Three presses while the obstacle lasts, with a second record of the run left unsettled after
// the first: each holds every move the records put aside name, untouched and unjudged, in the
// run's entry, and leaves the older run alone; once the obstacle is gone a start settles both
// records, and the files go back (or are listed as back), then the older run's, with no record
// left.
TEST(TrattenutiAnnullo, OgniPremutaTieneLeMosseDiOgniRegistroMessoDaParte) {
  struct Caso {
    const char* nome;
    Ostacolo ostacolo;
    Punto punto;
  };
  const std::vector<Caso> casi = {
      {"the copy at the old place cannot be removed", Ostacolo::NonSiElimina,
       Punto::PrimaDellaRimozione},
      {"the stick away, both copies there", Ostacolo::ChiavettaVia, Punto::PrimaDellaRimozione},
      {"the stick away, the file back", Ostacolo::ChiavettaVia, Punto::Tornato},
  };
  // One row at a time, so that a row that stops leaves the others to run.
  auto prova_caso = [](const Caso& caso) {
    SCOPED_TRACE(caso.nome);
    RitornoUcciso u(caso.ostacolo, caso.punto, true);
    const std::string prima = u.t / "sorgenti" / "prima.pdf";
    const auto archiviato = u.radice / "Archivio" / "prima.pdf";
    const VoceDiario corsa_1 = u.diario().at(0);
    const std::string &a = u.a, &b = u.b, &c = u.c, &id = u.id;
    const MovimentoDiario mossa_b{b, u.dove_b.native(), false},
        mossa_c{c, u.dove_c.native(), false};
    const std::string da_parte_1 = id + ".1.volo", da_parte_2 = id + ".2.volo";
    const auto primo = records::percorso_in_volo_da_parte(u.dati, id, 1);
    const auto secondo = records::percorso_in_volo_da_parte(u.dati, id, 2);

    // After every press: the entry holds the moves of b and c alone, the records put aside are
    // as written, and the held files are as they were.
    auto controlla = [&](const char* quale, const Impronte& tenuti,
                         const std::vector<std::string>& registri) {
      SCOPED_TRACE(quale);
      auto voci = u.diario();
      ASSERT_EQ(voci.size(), 2u);
      EXPECT_EQ(testo({voci[0]}), testo({corsa_1}));
      EXPECT_EQ(voci[1].id_run, id);
      EXPECT_EQ(testo(voci[1].spostamenti), testo({mossa_b, mossa_c}));
      EXPECT_EQ(leggi(archiviato), "P");
      EXPECT_EQ(u.registri(), registri);
      EXPECT_EQ(leggi(primo), u.riga_b);
      std::vector<stdfs::path> file;
      for (const auto& [p, _] : tenuti) file.push_back(p);
      EXPECT_EQ(impronte(file), tenuti);
      EXPECT_FALSE(u.ricordato(b));
      EXPECT_FALSE(u.ricordato(c));
    };

    // The first press: a goes back, b is held, c is kept by its disk failing for the moment.
    const Impronte di_b = impronte({u.dove_b, b, u.dove_c, c});
    auto esito = u.premi(true, [](fs::OperazioniFinte& ops) {
      ops.fallisci_dove(Chiamata::Rinomina, EIO,
                        [](const fs::Luogo& l) { return l.nome.filename() == "c.pdf"; });
    });
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito),
              testo(EsitoAnnullamento{1, {{u.dove_c.native(), fs::errore_os(EIO)}}}));
    EXPECT_EQ(leggi(a), "A");
    EXPECT_FALSE(stdfs::exists(u.radice / "Documenti"));
    ASSERT_NO_FATAL_FAILURE(controlla("first press", di_b, {da_parte_1}));

    // A further undo killed in c's move back, both copies there, with the obstacle on c too: a
    // start cannot settle it.
    const std::string riga_c = u.ritorno_ucciso(c, u.dove_c, Punto::PrimaDellaRimozione);
    u.t.scrivi("dati/" + id + ".rimessi", "");
    const Impronte tenuti = impronte({u.dove_b, b, u.dove_c, c});
    u.avvia(true);
    ASSERT_NO_FATAL_FAILURE(controlla("start", tenuti, {da_parte_1, id + ".volo"}));

    for (const char* quale : {"second press", "third press"}) {
      esito = u.premi(true);
      ASSERT_TRUE(esito) << esito.error();
      EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{0, {}}));
      ASSERT_NO_FATAL_FAILURE(controlla(quale, tenuti, {da_parte_1, da_parte_2}));
      EXPECT_EQ(leggi(secondo), riga_c);
      u.avvia(true);
    }

    // The obstacle gone: one start settles both records.
    u.avvia(false);
    EXPECT_EQ(u.registri(), std::vector<std::string>{});
    EXPECT_FALSE(stdfs::exists(c));
    EXPECT_EQ(leggi(u.dove_c), "C");
    if (caso.punto == Punto::Tornato) {
      // Back already: the start lists it, and its move leaves the entry.
      EXPECT_TRUE(u.ricordato(b));
    } else {
      EXPECT_FALSE(stdfs::exists(b));
      EXPECT_EQ(leggi(u.dove_b), "B");
    }
    esito = u.premi(false);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{caso.punto == Punto::Tornato ? 1u : 2u, {}}));
    // The older run is the newest with files out now.
    EXPECT_EQ(testo(u.diario()), testo(std::vector<VoceDiario>{corsa_1}));
    esito = u.premi(false);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{1, {}}));
    EXPECT_EQ(testo(u.diario()), "[]");
    EXPECT_EQ(u.registri(), std::vector<std::string>{});
    for (const auto& [origine, byte] : std::vector<std::pair<std::string, std::string>>{
             {a, "A"}, {b, "B"}, {c, "C"}, {prima, "P"}}) {
      EXPECT_EQ(u.con(byte), std::vector<stdfs::path>{origine});
      EXPECT_TRUE(u.ricordato(origine));
    }
  };
  for (const auto& caso : casi) prova_caso(caso);
}

// The run's only move left is held, its file back on the stick that is away, and the folders
// the run made are gone with the rest of its files: the destination is not missing for that,
// since nothing of the run is out there to look for. A press holds the move as every press does;
// it never answers that the destination is missing, whose text promises that the next press
// takes the run off the journal, which no press may do while a record holds its move.
TEST(TrattenutiAnnullo, SoloMosseTenuteNonSonoUnaDestinazioneMancante) {
  RitornoUcciso u(Ostacolo::ChiavettaVia, Punto::Tornato, false);
  auto esito = u.premi(true);
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{2, {}}));
  ASSERT_FALSE(stdfs::exists(u.radice));
  for (int premuta = 2; premuta <= 3; ++premuta) {
    SCOPED_TRACE("press " + std::to_string(premuta));
    esito = u.premi(true);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{0, {}}));
    auto voci = u.diario();
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(testo(voci[0].spostamenti), testo({{u.b, u.dove_b.native(), false}}));
  }
  u.avvia(false);
  EXPECT_EQ(testo(u.diario()), "[]");
  EXPECT_EQ(u.registri(), std::vector<std::string>{});
  EXPECT_EQ(u.con("B"), std::vector<stdfs::path>{u.b});
}

// How the external disk that holds a target is away at a start.
enum class Via { PuntoRimosso, AltroDisco };

// Run 1 killed once a file's copy was in place and its original gone, before its journal
// line, with that file's disk away: the undo of run 1 brings the rest back and holds that
// move, and run 1 leaves the journal. Once run 2 has moved files and the disk is back, the
// start that journals the held move puts run 1 before run 2, so that the undos take back run
// 2's files first and run 1's file after.
TEST(TrattenutiAnnullo, LaMossaTenutaTornaPrimaDelleCorseDopo) {
  auto prova_caso = [](Via via) {
    SCOPED_TRACE(via == Via::PuntoRimosso ? "mount point removed" : "another disk mounted there");
    Annullo u;
    // An external disk mounted in the destination root.
    const auto esterno = u.radice / "Esterno";
    const auto staccato = u.t / "staccato";
    constexpr std::uint64_t DISCO_ESTERNO = 700;
    const std::string ESTERNO = "uuid:esterno";
    stdfs::create_directories(esterno);
    const std::uint64_t interno = stato_di(u.t.radice()).st_dev;
    auto configura = [&](fs::OperazioniFinte& ops, bool presente) {
      ops.marca(interno, INTERNO);
      ops.rinumera(esterno, DISCO_ESTERNO);
      ops.marca(DISCO_ESTERNO, presente ? ESTERNO : "uuid:un-altro");
    };
    auto premi = [&](bool presente) {
      fs::OperazioniFinte ops;
      configura(ops, presente);
      return annulla_ultima_esecuzione(u.dati, ops);
    };
    auto avvia = [&](bool presente) {
      fs::OperazioniFinte ops;
      configura(ops, presente);
      records::recupera_registri_orfani(u.dati, ops);
    };

    // Run 1, as a kill left it: a and d moved and journalled, x copied to the external disk
    // and its original removed, its line not yet written.
    u.corse = 1;
    const std::string id = "run-1-0";
    auto a = u.file("a.pdf", "A");
    auto d = u.file("d.pdf", "D");
    auto x = u.file("x.pdf", "X");
    const auto documenti = u.radice / "Documenti";
    stdfs::create_directories(documenti);
    std::string righe =
        records::serializza_riga_jsonl({records::RigaJsonl::Header{id, 1, u.radice.native()}}) +
        "\n" + records::serializza_riga_jsonl({records::RigaJsonl::Cartella{documenti.native()}}) +
        "\n";
    for (const auto& o : {a, d}) {
      const auto qui = documenti / stdfs::path(o).filename();
      stdfs::rename(o, qui);
      righe +=
          records::serializza_riga_jsonl({records::RigaJsonl::Movimento{o, qui.native(), false}}) +
          "\n";
    }
    u.t.scrivi("dati/" + id + ".jsonl", righe);
    const auto dove_x = esterno / "x.pdf";
    auto f = in_volo(records::Verso::Esecuzione, x, dove_x, interno);
    copia_in(x, dove_x);
    f.copia = records::IdentitaFile{DISCO_ESTERNO, stato_di(dove_x).st_ino};
    f.radice_origine = u.sorgenti();
    f.radice_bersaglio = u.radice.native();
    f.marchio_origine = INTERNO;
    f.marchio_bersaglio = ESTERNO;
    f.volume_bersaglio = DISCO_ESTERNO;
    f.inode_stabili_origine = f.inode_stabili_bersaglio = true;
    stdfs::remove(x);
    u.t.scrivi("dati/" + id + ".volo", records::serializza_in_volo(f) + "\n");
    const MovimentoDiario mossa_x{x, dove_x.native(), false};

    if (via == Via::PuntoRimosso) stdfs::rename(esterno, staccato);
    avvia(false);
    auto voci = u.diario();
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(testo(voci[0].spostamenti), testo({{a, (documenti / "a.pdf").native(), false},
                                                 {d, (documenti / "d.pdf").native(), false}}));
    EXPECT_EQ(u.registri(), std::vector<std::string>{id + ".volo"});

    auto esito = premi(false);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{2, {}}));
    EXPECT_EQ(leggi(a), "A");
    EXPECT_EQ(leggi(d), "D");
    EXPECT_EQ(testo(u.diario()), "[]");
    EXPECT_EQ(u.registri(), std::vector<std::string>{id + ".1.volo"});

    // Run 2, later.
    auto e = u.file("e.pdf", "E");
    auto h = u.file("h.pdf", "H");
    EXPECT_EQ(u.corsa({{e, "Foto"}, {h, "Foto"}}).spostati, 2u);

    if (via == Via::PuntoRimosso) stdfs::rename(staccato, esterno);
    EXPECT_EQ(leggi(dove_x), "X");
    avvia(true);
    EXPECT_EQ(u.registri(), std::vector<std::string>{});
    voci = u.diario();
    ASSERT_EQ(voci.size(), 2u);
    EXPECT_EQ(testo({voci[0]}), testo({{id, 1, u.radice.native(), {mossa_x}, {}}}));
    EXPECT_EQ(voci[1].id_run, "run-2-0");

    esito = premi(true);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{2, {}}));
    EXPECT_EQ(leggi(e), "E");
    EXPECT_EQ(leggi(h), "H");
    EXPECT_EQ(leggi(dove_x), "X");
    voci = u.diario();
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(voci[0].id_run, id);

    esito = premi(true);
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(testo(*esito), testo(EsitoAnnullamento{1, {}}));
    EXPECT_EQ(testo(u.diario()), "[]");
    EXPECT_EQ(u.registri(), std::vector<std::string>{});
    for (const auto& [origine, byte] : std::vector<std::pair<std::string, std::string>>{
             {a, "A"}, {d, "D"}, {x, "X"}, {e, "E"}, {h, "H"}}) {
      EXPECT_EQ(u.con(byte), std::vector<stdfs::path>{origine});
    }
  };
  for (Via via : {Via::PuntoRimosso, Via::AltroDisco}) prova_caso(via);
}

// A start completing a run's move from a record whose run has no entry: the new entry goes by
// when the run started (its identifier), before newer runs; with an entry of that run there,
// the move joins it where it is.
TEST(TrattenutiPosto, UnaMossaCompiutaVaTraLeCorseSecondoLAvvio) {
  struct Caso {
    std::vector<std::string> prima;  // the runs in the journal, oldest first
    std::string registro;            // the record's name, without its extension
    std::vector<std::string> dopo;
  };
  const std::vector<Caso> casi = {
      {{"run-3-0", "run-8-0"}, "run-5-0", {"run-3-0", "run-5-0", "run-8-0"}},
      {{"run-3-0", "run-8-0"}, "run-5-0.2", {"run-3-0", "run-5-0", "run-8-0"}},
      {{"run-3-0", "run-8-0", "run-9-0"}, "run-5-0", {"run-3-0", "run-5-0", "run-8-0", "run-9-0"}},
      {{}, "run-5-0", {"run-5-0"}},
      {{"run-8-0"}, "run-5-0", {"run-5-0", "run-8-0"}},
      {{"run-3-0"}, "run-5-0.1", {"run-3-0", "run-5-0"}},
      {{"run-5-1", "run-8-0"}, "run-5-0", {"run-5-0", "run-5-1", "run-8-0"}},
      {{"run-5-1", "run-8-0"}, "run-5-2", {"run-5-1", "run-5-2", "run-8-0"}},
      {{"run-3-0", "run-5-0", "run-8-0"}, "run-5-0", {"run-3-0", "run-5-0", "run-8-0"}},
      {{"run-3-0", "run-5-0", "run-8-0"}, "run-5-0.1", {"run-3-0", "run-5-0", "run-8-0"}},
  };
  for (const auto& caso : casi) {
    std::string traccia = "[";
    for (const auto& p : caso.prima) traccia += p + " ";
    SCOPED_TRACE(traccia + "] + " + caso.registro);
    prova::CartellaProva t;
    const auto dati = t / "dati";
    const auto radice = t / "Ordinati";
    const auto sorgenti = t / "sorgenti";
    const std::string id(records::id_run_del_registro(caso.registro));
    auto creato = [](const std::string& run) {
      return std::stoull(run.substr(4, run.find('-', 4) - 4));
    };
    std::vector<VoceDiario> voci;
    for (const auto& run : caso.prima) {
      voci.push_back(
          {run,
           creato(run),
           radice.native(),
           {{(sorgenti / (run + ".pdf")).native(), (radice / (run + ".pdf")).native(), false}},
           {}});
    }
    ASSERT_TRUE(records::scrivi_diario(dati, voci));

    // The move renamed the original into place; its line never reached the journal.
    const auto origine = t.scrivi("sorgenti/fattura.pdf", "F");
    const auto bersaglio = radice / "Documenti" / "fattura.pdf";
    const std::uint64_t volume = stato_di(t.radice()).st_dev;
    auto f = in_volo(records::Verso::Esecuzione, origine, bersaglio, volume);
    f.radice_origine = sorgenti.native();
    f.radice_bersaglio = radice.native();
    f.volume_bersaglio = volume;
    f.inode_stabili_origine = f.inode_stabili_bersaglio = true;
    stdfs::create_directories(bersaglio.parent_path());
    stdfs::rename(origine, bersaglio);
    t.scrivi("dati/" + caso.registro + ".volo", records::serializza_in_volo(f) + "\n");
    const MovimentoDiario mossa{origine.native(), bersaglio.native(), false};

    records::recupera_registri_orfani(dati);
    EXPECT_FALSE(stdfs::exists(dati / (caso.registro + ".volo")));
    auto dopo = records::leggi_diario(dati);
    ASSERT_TRUE(dopo) << dopo.error();
    std::vector<std::string> ids;
    for (const auto& v : *dopo) ids.push_back(v.id_run);
    EXPECT_EQ(ids, caso.dopo);
    // Every other entry as it was; the run's own with the move last.
    for (const auto& v : *dopo) {
      if (v.id_run != id) {
        EXPECT_NE(std::find(voci.begin(), voci.end(), v), voci.end()) << v.id_run;
        continue;
      }
      auto gia = std::find_if(voci.begin(), voci.end(),
                              [&](const VoceDiario& w) { return w.id_run == id; });
      VoceDiario attesa =
          gia != voci.end() ? *gia : VoceDiario{id, creato(id), radice.native(), {}, {}};
      attesa.spostamenti.push_back(mossa);
      EXPECT_EQ(testo({v}), testo({attesa}));
    }
  }
}

}  // namespace
}  // namespace velmasta::organizer
