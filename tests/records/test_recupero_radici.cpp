// The start-up recovery of a move cut short, with the roots it was walked from: a source or a
// destination reached through a link at the root or above it, a link put below a root since,
// and a look that fails at the first start and succeeds at the next. After the start that can
// see everything, nothing of ours is left and no record stays; the move ends as if the start
// that could not see had not run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"
#include "registri_lasciati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;

const std::string ID = "run-9-1";
const std::string CONTENUTO = "il contenuto della fattura";

IdentitaFile identita_di(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_dev, st.st_ino};
}

// How the roots of the settings are reached: as they are, through a link that is the root
// itself, or through a link in a folder above them.
enum class Via { Diretta, CollegamentoRadice, CollegamentoSopra };

const char* nome(Via v) {
  switch (v) {
    case Via::Diretta:
      return "no link";
    case Via::CollegamentoRadice:
      return "the roots are links";
    case Via::CollegamentoSopra:
      return "a link above the roots";
  }
  return "";
}

// Where a crash left the move: the copy half written beside the target, or the copy renamed
// into place and the original not yet removed; and the only copy left, whole beside a target
// that is free, its original gone. Also: nothing moved yet, the copy whole under its temporary
// name, and the file renamed to its target.
enum class Stato { MetaCopia, PrimaDellaRimozione, SoloLaCopia, Niente, CopiaIntera, Rinominato };

// A source and a destination on one disk ("disco"), reached as `via` says, and one file in
// flight between them, in either direction.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path disco = t / "disco";
  stdfs::path sorgenti, ordinati;  // the roots, as the settings name them
  FileInVolo f;

  Scena(Via via, Verso verso) {
    stdfs::create_directories(disco / "sorgenti");
    stdfs::create_directories(disco / "Ordinati" / "Documenti");
    stdfs::create_directories(dati);
    stdfs::path casa = t / "casa";
    switch (via) {
      case Via::Diretta:
        casa = disco;
        break;
      case Via::CollegamentoRadice:
        stdfs::create_directories(casa);
        stdfs::create_directory_symlink(disco / "sorgenti", casa / "sorgenti");
        stdfs::create_directory_symlink(disco / "Ordinati", casa / "Ordinati");
        break;
      case Via::CollegamentoSopra:
        stdfs::create_directory_symlink(disco, casa);
        break;
    }
    sorgenti = casa / "sorgenti";
    ordinati = casa / "Ordinati";
    const stdfs::path da = sorgenti / "fattura.pdf";
    const stdfs::path a = ordinati / "Documenti" / "fattura (2).pdf";
    const bool corsa = verso == Verso::Esecuzione;
    f.verso = verso;
    f.origine = (corsa ? da : a).native();
    f.bersaglio = (corsa ? a : da).native();
    f.rinominato = true;
    f.provvisorio = (stdfs::path(f.bersaglio).parent_path() / ".velmasta-copia-1-0").native();
    f.radice_origine = (corsa ? sorgenti : ordinati).native();
    f.radice_bersaglio = (corsa ? ordinati : sorgenti).native();
    t.scrivi(stdfs::relative(vero(f.origine), t.radice()).string(), CONTENUTO);
    f.identita = identita_di(f.origine);
    struct stat st {};
    EXPECT_EQ(::stat(f.origine.c_str(), &st), 0);
    f.dimensione = static_cast<std::uint64_t>(st.st_size);
    f.modifica_s = st.st_mtim.tv_sec;
    f.modifica_ns = st.st_mtim.tv_nsec;
  }

  // The same place on the disk, reached without any link.
  static stdfs::path vero(const std::string& p) { return stdfs::weakly_canonical(p); }
  MovimentoDiario mossa_della_corsa() const { return prova::mossa_della_corsa(f); }

  // The disk as the crash left it, and the records of the run or the undo: the run's line
  // journal with its header only (the move was its first), or the undo's empty list with the
  // run's entry in the journal.
  void crash(Stato stato) {
    const stdfs::path origine = vero(f.origine), bersaglio = vero(f.bersaglio),
                      provvisorio = vero(f.provvisorio);
    switch (stato) {
      case Stato::MetaCopia:
        t.scrivi(stdfs::relative(provvisorio, t.radice()).string(), CONTENUTO.substr(0, 5));
        break;
      case Stato::PrimaDellaRimozione:
        prova::copia_in(origine, bersaglio);
        f.copia = identita_di(bersaglio);
        break;
      case Stato::SoloLaCopia:
        prova::copia_in(origine, provvisorio);
        f.copia = identita_di(provvisorio);
        stdfs::remove(origine);
        break;
      case Stato::Niente:
        break;
      case Stato::CopiaIntera:
        prova::copia_in(origine, provvisorio);
        f.copia = identita_di(provvisorio);
        break;
      case Stato::Rinominato:
        stdfs::rename(origine, bersaglio);
        break;
    }
    prova::lascia_registri(t, dati, ID, ordinati.native(), f);
  }

  std::vector<VoceDiario> diario() const { return prova::diario(dati); }
  bool nel_diario() const { return prova::nel_diario(dati, mossa_della_corsa()); }
  bool ricordato(const std::string& p) const { return prova::ricordato(dati, p); }
  bool registro_rimasto() const { return prova::registro_rimasto(dati); }

  // Nothing of ours is left on the disk, and the file is in one place only: at its target,
  // named by the journal (a run) or listed as put back (an undo), or at its origin.
  void un_solo_file(bool al_bersaglio) const {
    std::vector<stdfs::path> con_il_contenuto;
    for (const auto& e : stdfs::recursive_directory_iterator(disco)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".velmasta-copia-"))
          << "a temporary copy is left: " << e.path();
      if (e.is_regular_file() && leggi(e.path()) == CONTENUTO) con_il_contenuto.push_back(e.path());
    }
    const stdfs::path atteso = vero(al_bersaglio ? f.bersaglio : f.origine);
    EXPECT_EQ(con_il_contenuto, std::vector<stdfs::path>{atteso});
    const bool corsa = f.verso == Verso::Esecuzione;
    // A run's move is journalled only once done; an undo's move back leaves the run's entry
    // only once its file is back and listed.
    EXPECT_EQ(nel_diario(), corsa == al_bersaglio);
    if (!corsa) {
      EXPECT_EQ(ricordato(f.bersaglio), al_bersaglio);
    }
  }
};

struct Caso {
  Stato stato;
  bool al_bersaglio;  // where the file is once settled
};

// Every file on the disk with its bytes.
std::map<stdfs::path, std::string> file_del_disco(const Scena& s) {
  std::map<stdfs::path, std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(s.disco)) {
    if (e.is_regular_file()) out[e.path()] = leggi(e.path());
  }
  return out;
}

// Every crash in either direction, with the roots reached as `via` says, is settled by one start.
TEST(RecuperoDalleRadici, UnaPartenzaSistemaTutto) {
  const Caso casi[] = {
      {Stato::MetaCopia, false}, {Stato::PrimaDellaRimozione, false}, {Stato::SoloLaCopia, true}};
  for (Via via : {Via::Diretta, Via::CollegamentoRadice, Via::CollegamentoSopra}) {
    for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
      for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(nome(via)) + (verso == Verso::Esecuzione ? ", run" : ", undo") +
                     ", state " + std::to_string(static_cast<int>(c.stato)));
        Scena s(via, verso);
        s.crash(c.stato);
        fs::OperazioniFinte ops;
        recupera_registri_orfani(s.dati, ops);
        EXPECT_FALSE(s.registro_rimasto());
        s.un_solo_file(c.al_bersaglio);
      }
    }
  }
}

// A record of an earlier build names no root: it is walked from "/", never through a link, as
// before; what lies beyond a link stays untouched, and so does the record.
TEST(RecuperoDalleRadici, UnRegistroSenzaRadiciComePrima) {
  for (Via via : {Via::Diretta, Via::CollegamentoSopra}) {
    SCOPED_TRACE(nome(via));
    Scena s(via, Verso::Esecuzione);
    s.f.radice_origine.reset();
    s.f.radice_bersaglio.reset();
    s.crash(Stato::MetaCopia);
    EXPECT_EQ(leggi(s.dati / (ID + ".volo")).find("radice"), std::string::npos);
    recupera_registri_orfani(s.dati);
    const bool collegamento = via != Via::Diretta;
    EXPECT_EQ(s.registro_rimasto(), collegamento);
    EXPECT_EQ(stdfs::exists(s.vero(s.f.provvisorio)), collegamento);
    EXPECT_EQ(leggi(s.vero(s.f.origine)), CONTENUTO);
  }
}

// A folder below a root swapped for a link after the crash: the walk stops there, the record
// stays, and nothing beyond the link is touched.
TEST(RecuperoDalleRadici, UnCollegamentoSottoLaRadiceTieneIlRegistro) {
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    Scena s(Via::CollegamentoRadice, verso);
    s.crash(Stato::PrimaDellaRimozione);
    const stdfs::path fuori = s.t / "fuori";
    const stdfs::path sotto = s.disco / "Ordinati" / "Documenti";
    stdfs::rename(sotto, fuori);
    stdfs::create_directory_symlink(fuori, sotto);
    const auto prima = leggi(fuori / "fattura (2).pdf");
    recupera_registri_orfani(s.dati);
    EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, ID)));
    EXPECT_EQ(leggi(fuori / "fattura (2).pdf"), prima);
    EXPECT_EQ(leggi(s.disco / "sorgenti" / "fattura.pdf"), CONTENUTO);
  }
}

// Which look fails at the first start.
enum class Guardato { Origine, Bersaglio, Provvisorio };

struct CasoGuasto {
  Stato stato;
  Guardato guardato;
  bool al_bersaglio;
};

// The first start cannot look at one place: it counts nothing, touches nothing and keeps the
// record; the next start, which sees everything, decides as if the first had not run.
TEST(RecuperoDalleRadici, UnoSguardoFallitoTieneIlRegistroFinoAllaPartenzaDopo) {
  const CasoGuasto casi[] = {
      {Stato::MetaCopia, Guardato::Origine, false},
      {Stato::MetaCopia, Guardato::Bersaglio, false},
      {Stato::MetaCopia, Guardato::Provvisorio, false},
      {Stato::PrimaDellaRimozione, Guardato::Origine, false},
      {Stato::PrimaDellaRimozione, Guardato::Bersaglio, false},
      {Stato::PrimaDellaRimozione, Guardato::Provvisorio, false},
      {Stato::SoloLaCopia, Guardato::Origine, true},
      {Stato::SoloLaCopia, Guardato::Bersaglio, true},
      {Stato::SoloLaCopia, Guardato::Provvisorio, true},
  };
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (const CasoGuasto& c : casi) {
      for (int codice : {EIO, EACCES}) {
        SCOPED_TRACE(std::string(verso == Verso::Esecuzione ? "run" : "undo") + ", state " +
                     std::to_string(static_cast<int>(c.stato)) + ", look " +
                     std::to_string(static_cast<int>(c.guardato)) + ": " + fs::errore_os(codice));
        Scena s(Via::CollegamentoSopra, verso);
        s.crash(c.stato);
        const std::string nome = stdfs::path(c.guardato == Guardato::Origine     ? s.f.origine
                                             : c.guardato == Guardato::Bersaglio ? s.f.bersaglio
                                                                                 : s.f.provvisorio)
                                     .filename();
        fs::OperazioniFinte guasto;
        guasto.fallisci_dove(Chiamata::Stato, codice,
                             [&](const fs::Luogo& l) { return l.nome.filename() == nome; });
        const auto prima = file_del_disco(s);
        recupera_registri_orfani(s.dati, guasto);
        EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, ID)));
        EXPECT_EQ(file_del_disco(s), prima);
        // A run's move not journalled; an undo's move still in the run, its file not listed.
        EXPECT_EQ(s.nel_diario(), verso == Verso::Annullamento);
        EXPECT_FALSE(s.ricordato(s.f.bersaglio));
        fs::OperazioniFinte vere;
        recupera_registri_orfani(s.dati, vere);
        EXPECT_FALSE(s.registro_rimasto());
        s.un_solo_file(c.al_bersaglio);
      }
    }
  }
}

// What a start leaves: every file of the disk by its path below the test's folder, the moves
// the journal names and the files listed as put back, all by those paths.
struct Lasciato {
  std::map<std::string, std::string> file;
  std::vector<std::string> mosse, ricordati;
  bool registro = false;
  bool operator==(const Lasciato&) const = default;
};

Lasciato lasciato(const Scena& s) {
  auto relativo = [&](const std::string& p) {
    return stdfs::path(p).lexically_relative(s.t.radice()).string();
  };
  Lasciato out;
  for (const auto& [p, byte] : file_del_disco(s)) out.file[relativo(p)] = byte;
  for (const auto& v : s.diario()) {
    for (const auto& m : v.spostamenti) out.mosse.push_back(relativo(m.da) + " > " + relativo(m.a));
  }
  if (auto r = leggi_ripristinati(s.dati)) {
    for (const auto& f : *r) out.ricordati.push_back(relativo(f.path));
  }
  out.registro = s.registro_rimasto();
  return out;
}

// A start that cannot look at the origin's folder, the target's, or either (a disk that fails
// there), at any step of a kill: it journals and lists nothing, touches nothing and keeps the
// record; the start after it, which sees both, leaves what a healthy start alone would have.
TEST(RecuperoDalleRadici, UnLatoNonVistoNonContaNulla) {
  enum class Guasto { Origine, Bersaglio, Entrambi };
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (Stato stato : {Stato::Niente, Stato::MetaCopia, Stato::CopiaIntera,
                        Stato::PrimaDellaRimozione, Stato::SoloLaCopia, Stato::Rinominato}) {
      Scena sano(Via::Diretta, verso);
      sano.crash(stato);
      recupera_registri_orfani(sano.dati);
      const Lasciato atteso = lasciato(sano);
      ASSERT_FALSE(atteso.registro);
      for (Guasto g : {Guasto::Origine, Guasto::Bersaglio, Guasto::Entrambi}) {
        SCOPED_TRACE(std::string(verso == Verso::Esecuzione ? "run" : "undo") + ", state " +
                     std::to_string(static_cast<int>(stato)) + ", failing side " +
                     std::to_string(static_cast<int>(g)));
        Scena s(Via::Diretta, verso);
        s.crash(stato);
        const Lasciato prima = lasciato(s);
        fs::OperazioniFinte guasto;
        if (g != Guasto::Bersaglio) {
          guasto.guasta_disco(stdfs::path(s.f.origine).parent_path(), EIO);
        }
        if (g != Guasto::Origine) {
          guasto.guasta_disco(stdfs::path(s.f.bersaglio).parent_path(), EIO);
        }
        recupera_registri_orfani(s.dati, guasto);
        Lasciato visto = lasciato(s);
        // The run's line journal is folded meanwhile: only the in-flight record stays.
        EXPECT_TRUE(stdfs::exists(percorso_in_volo(s.dati, ID)));
        EXPECT_EQ(visto.file, prima.file);
        EXPECT_EQ(visto.mosse, prima.mosse);
        EXPECT_EQ(visto.ricordati, prima.ricordati);
        recupera_registri_orfani(s.dati);
        EXPECT_EQ(lasciato(s), atteso);
      }
    }
  }
}

// What a later start completes joins the journal once: a run's move joins its entry, or makes
// the run's entry when the run was killed in its first move; an undo's file put back is listed
// and its move leaves the run's entry.
TEST(RecuperoDalleRadici, CioCheUnaPartenzaDopoCompletaERegistrato) {
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (bool altra_mossa : {false, true}) {
      SCOPED_TRACE(std::string(verso == Verso::Esecuzione ? "run" : "undo") +
                   (altra_mossa ? ", after another move" : ", its first move"));
      Scena s(Via::CollegamentoRadice, verso);
      const MovimentoDiario prima{(s.sorgenti / "prima.pdf").native(),
                                  (s.ordinati / "Documenti" / "prima.pdf").native(), false};
      s.crash(Stato::SoloLaCopia);
      if (altra_mossa && verso == Verso::Esecuzione) {
        std::ofstream(s.dati / (ID + ".jsonl"), std::ios::app)
            << serializza_riga_jsonl({RigaJsonl::Movimento{prima.da, prima.a, false}}) << "\n";
      }
      if (altra_mossa && verso == Verso::Annullamento) {
        auto voci = s.diario();
        voci.front().spostamenti.insert(voci.front().spostamenti.begin(), prima);
        ASSERT_TRUE(scrivi_diario(s.dati, voci));
      }
      fs::OperazioniFinte guasto;
      guasto.fallisci_dove(Chiamata::Stato, EIO, [](const fs::Luogo& l) {
        return l.nome.filename() == ".velmasta-copia-1-0";
      });
      recupera_registri_orfani(s.dati, guasto);
      ASSERT_TRUE(stdfs::exists(percorso_in_volo(s.dati, ID)));
      recupera_registri_orfani(s.dati);
      recupera_registri_orfani(s.dati);
      s.un_solo_file(true);

      std::vector<MovimentoDiario> mosse;
      if (altra_mossa) mosse.push_back(prima);
      if (verso == Verso::Esecuzione) mosse.push_back(s.mossa_della_corsa());
      if (mosse.empty()) {
        EXPECT_TRUE(s.diario().empty());
      } else {
        EXPECT_EQ(s.diario(), (std::vector<VoceDiario>{{ID, 9, s.ordinati.native(), mosse, {}}}));
      }
    }
  }
}

}  // namespace
}  // namespace velmasta::records
