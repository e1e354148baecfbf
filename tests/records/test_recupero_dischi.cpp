// The start-up recovery of a move cut short when one of its disks is an external one: while
// that disk is away its record stays and nothing anywhere is removed or counted for it; once it
// is back, under its device number or under another one, the next start settles the move as if
// the disk had never gone. And the only copy left, beside a target that another file holds.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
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
const std::string INTERNO = "uuid:interno";
const std::string ESTERNO = "uuid:esterno";
constexpr std::uint64_t DISCO_ESTERNO = 700;

// Which side of the run lies on the external disk, and where its root is on it.
enum class Lato { Destinazione, Sorgente };
enum class Radice { Dentro, PuntoDiMontaggio };
// Where a crash left the move: the copy half written, the copy whole under its temporary name,
// or the copy renamed into place and the original not yet removed.
enum class Stato { MetaCopia, CopiaIntera, PrimaDellaRimozione };

std::string nome(Lato l, Radice r, Verso v, Stato s) {
  return std::string(l == Lato::Destinazione ? "destination" : "source") + " on the disk" +
         (r == Radice::Dentro ? ", its root a folder on it" : ", its root the mount point") +
         (v == Verso::Esecuzione ? ", a run" : ", an undo") + ", state " +
         std::to_string(static_cast<int>(s));
}

// The machine's own disk holds the data folder and one side of the run; an external disk,
// mounted at "esterno", holds the other.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path esterno = t / "esterno";
  stdfs::path staccato = t / "staccato";  // where the disk's files wait while it is away
  stdfs::path sorgenti, ordinati;         // the roots
  std::uint64_t interno = 0;              // the machine's disk's device
  FileInVolo f;

  Scena(Lato lato, Radice radice, Verso verso) {
    stdfs::create_directories(esterno);
    stdfs::create_directories(dati);
    const stdfs::path sul_disco =
        radice == Radice::Dentro ? esterno / (lato == Lato::Destinazione ? "Ordinati" : "sorgenti")
                                 : esterno;
    sorgenti = lato == Lato::Sorgente ? sul_disco : t / "sorgenti";
    ordinati = lato == Lato::Destinazione ? sul_disco : t / "Ordinati";
    stdfs::create_directories(sorgenti);
    stdfs::create_directories(ordinati / "Documenti");
    interno = stato_di(t.radice()).st_dev;
    const stdfs::path da = sorgenti / "fattura.pdf";
    const stdfs::path a = ordinati / "Documenti" / "fattura.pdf";
    const bool corsa = verso == Verso::Esecuzione;
    f.verso = verso;
    f.origine = (corsa ? da : a).native();
    f.bersaglio = (corsa ? a : da).native();
    f.provvisorio = (stdfs::path(f.bersaglio).parent_path() / ".velmasta-copia-1-0").native();
    f.radice_origine = (corsa ? sorgenti : ordinati).native();
    f.radice_bersaglio = (corsa ? ordinati : sorgenti).native();
    f.marchio_origine = marchio_di(f.origine);
    f.marchio_bersaglio = marchio_di(f.bersaglio);
    scrivi(f.origine, CONTENUTO);
    f.identita = identita_di(f.origine);
    const auto st = stato_di(f.origine);
    f.dimensione = static_cast<std::uint64_t>(st.st_size);
    f.modifica_s = st.st_mtim.tv_sec;
    f.modifica_ns = st.st_mtim.tv_nsec;
  }

  static struct stat stato_di(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }
  bool sull_esterno(const stdfs::path& p) const {
    return p.native().starts_with(esterno.native() + "/") || p == esterno;
  }
  std::string marchio_di(const stdfs::path& p) const { return sull_esterno(p) ? ESTERNO : INTERNO; }
  // As the writer saw it, with the disk mounted under its first device number.
  IdentitaFile identita_di(const stdfs::path& p) const {
    const auto st = stato_di(p);
    return {sull_esterno(p) ? DISCO_ESTERNO : static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino)};
  }
  void scrivi(const stdfs::path& p, std::string_view byte) const {
    t.scrivi(stdfs::relative(p, t.radice()).string(), byte);
  }

  // The calls of a start: the disk mounted under `volume`, or (0) not there.
  void configura(fs::OperazioniFinte& ops, std::uint64_t volume) const {
    ops.marca(interno, INTERNO);
    if (volume == 0) return;
    ops.rinumera(esterno, volume);
    ops.marca(volume, ESTERNO);
  }

  void crash(Stato stato) {
    switch (stato) {
      case Stato::MetaCopia:
        scrivi(f.provvisorio, CONTENUTO.substr(0, 5));
        break;
      case Stato::CopiaIntera:
        prova::copia_in(f.origine, f.provvisorio);
        f.copia = identita_di(f.provvisorio);
        break;
      case Stato::PrimaDellaRimozione:
        prova::copia_in(f.origine, f.bersaglio);
        f.copia = identita_di(f.bersaglio);
        break;
    }
    prova::lascia_registri(t, dati, ID, ordinati.native(), f);
  }

  // Unplugged: the disk's files leave its mount point, which is removed or left empty.
  void stacca(bool punto_vuoto) {
    stdfs::rename(esterno, staccato);
    if (punto_vuoto) stdfs::create_directory(esterno);
  }
  void ricollega() {
    stdfs::remove(esterno);
    stdfs::rename(staccato, esterno);
  }
  void avvia(std::uint64_t volume) const {
    fs::OperazioniFinte ops;
    configura(ops, volume);
    recupera_registri_orfani(dati, ops);
  }

  // Every file outside the data folder with its bytes.
  std::map<stdfs::path, std::string> file_utente() const {
    std::map<stdfs::path, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(t.radice())) {
      if (e.is_regular_file() && !e.path().native().starts_with(dati.native())) {
        out[e.path()] = leggi(e.path());
      }
    }
    return out;
  }
  bool in_volo_rimasto() const { return stdfs::exists(percorso_in_volo(dati, ID)); }
  bool registro_rimasto() const { return prova::registro_rimasto(dati); }
  // For a run, once its move is done; for an undo, while its move back is not.
  bool nel_diario() const { return prova::nel_diario(dati, prova::mossa_della_corsa(f)); }
  bool ricordato(const std::string& p) const { return prova::ricordato(dati, p); }
};

// While the disk is away, at any number of starts, the record stays and nothing is removed,
// journalled or listed; the first start with the disk back leaves the file at its origin
// only, nothing of ours and no record, whatever device number the disk came back under.
TEST(RecuperoDischi, UnDiscoViaTieneIlRegistroFinoAlSuoRitorno) {
  for (Lato lato : {Lato::Destinazione, Lato::Sorgente}) {
    for (Radice radice : {Radice::Dentro, Radice::PuntoDiMontaggio}) {
      for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
        for (Stato stato : {Stato::MetaCopia, Stato::CopiaIntera, Stato::PrimaDellaRimozione}) {
          for (bool punto_vuoto : {false, true}) {
            for (std::uint64_t ritorno : {DISCO_ESTERNO, DISCO_ESTERNO + 1}) {
              SCOPED_TRACE(nome(lato, radice, verso, stato) +
                           (punto_vuoto ? ", the mount point left empty" : "") +
                           (ritorno != DISCO_ESTERNO ? ", back under another number" : ""));
              Scena s(lato, radice, verso);
              s.crash(stato);
              const bool corsa = verso == Verso::Esecuzione;
              s.stacca(punto_vuoto);
              const auto prima = s.file_utente();
              s.avvia(0);
              s.avvia(0);
              EXPECT_TRUE(s.in_volo_rimasto());
              EXPECT_EQ(s.file_utente(), prima);
              EXPECT_EQ(s.nel_diario(), !corsa);
              EXPECT_FALSE(s.ricordato(s.f.bersaglio));

              s.ricollega();
              s.avvia(ritorno);
              EXPECT_FALSE(s.registro_rimasto());
              std::vector<stdfs::path> con_il_contenuto;
              for (const auto& [p, byte] : s.file_utente()) {
                EXPECT_FALSE(p.filename().string().starts_with(".velmasta-copia-"))
                    << "a temporary copy is left: " << p;
                if (byte == CONTENUTO) con_il_contenuto.push_back(p);
              }
              EXPECT_EQ(con_il_contenuto, std::vector<stdfs::path>{s.f.origine});
              EXPECT_EQ(s.nel_diario(), !corsa);
              EXPECT_FALSE(s.ricordato(s.f.bersaglio));
            }
          }
        }
      }
    }
  }
}

// The only copy left, whole under its temporary name, beside a target name that another file
// took meanwhile: it takes the first free numbered name, which the journal or the list names,
// and the record goes; the other file is left as it was.
TEST(RecuperoDischi, LaSolaCopiaRimastaPrendeUnNomeNumerato) {
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    SCOPED_TRACE(verso == Verso::Esecuzione ? "run" : "undo");
    Scena s(Lato::Destinazione, Radice::Dentro, verso);
    s.crash(Stato::CopiaIntera);
    stdfs::remove(s.f.origine);
    s.scrivi(s.f.bersaglio, "un altro file");
    const stdfs::path cartella = stdfs::path(s.f.bersaglio).parent_path();
    s.scrivi(cartella / "fattura (2).pdf", "un altro ancora");
    s.avvia(DISCO_ESTERNO);
    EXPECT_FALSE(s.registro_rimasto());
    const stdfs::path numerato = cartella / "fattura (3).pdf";
    EXPECT_EQ(leggi(numerato), CONTENUTO);
    EXPECT_EQ(leggi(s.f.bersaglio), "un altro file");
    EXPECT_EQ(leggi(cartella / "fattura (2).pdf"), "un altro ancora");
    EXPECT_FALSE(stdfs::exists(s.f.provvisorio));
    auto voci = leggi_diario(s.dati);
    ASSERT_TRUE(voci) << voci.error();
    if (verso == Verso::Esecuzione) {
      EXPECT_EQ(*voci,
                (std::vector<VoceDiario>{
                    {ID, 9, s.ordinati.native(), {{s.f.origine, numerato.native(), true}}, {}}}));
    } else {
      // Back, at a numbered name: listed there, and its move is over.
      EXPECT_TRUE(s.ricordato(numerato.native()));
      EXPECT_FALSE(s.ricordato(s.f.bersaglio));
      EXPECT_TRUE(voci->empty());
    }
  }
}

// Where even a numbered name cannot be taken, the copy stays under its temporary name, and so
// does the record, which names the name it tried; the next start completes the move there.
TEST(RecuperoDischi, SenzaUnNomeLibero) {
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (int codice : {EIO, EACCES, ENOSPC}) {
      SCOPED_TRACE(std::string(verso == Verso::Esecuzione ? "run: " : "undo: ") +
                   fs::errore_os(codice));
      Scena s(Lato::Destinazione, Radice::Dentro, verso);
      s.crash(Stato::CopiaIntera);
      stdfs::remove(s.f.origine);
      s.scrivi(s.f.bersaglio, "un altro file");
      fs::OperazioniFinte ops;
      s.configura(ops, DISCO_ESTERNO);
      ops.fallisci(Chiamata::Rinomina, codice, 1, true);
      recupera_registri_orfani(s.dati, ops);
      EXPECT_TRUE(s.in_volo_rimasto());
      EXPECT_EQ(leggi(s.f.provvisorio), CONTENUTO);
      EXPECT_EQ(leggi(s.f.bersaglio), "un altro file");
      const stdfs::path numerato = stdfs::path(s.f.bersaglio).parent_path() / "fattura (2).pdf";
      EXPECT_FALSE(stdfs::exists(numerato));
      EXPECT_FALSE(verso == Verso::Esecuzione && s.nel_diario());

      s.avvia(DISCO_ESTERNO);
      EXPECT_FALSE(s.registro_rimasto());
      EXPECT_EQ(leggi(numerato), CONTENUTO);
      EXPECT_FALSE(stdfs::exists(s.f.provvisorio));
      if (verso == Verso::Annullamento) {
        EXPECT_TRUE(s.ricordato(numerato.native()));
      }
    }
  }
}

// A disk that can neither rename without replacing nor link (exFAT through its FUSE driver):
// the only copy left is never renamed onto a name that was only checked. The record names the
// name first, a new file is made there and the copy's bytes go into it; a start killed while it
// fills that file leaves a part of it, which the next start knows as its own from the record
// and the bytes, removes, and places again. A file that another program put at that name meanwhile
// is no part of ours and stays.
void senza_rinomina_esclusiva(fs::OperazioniFinte& ops) {
  ops.fallisci(Chiamata::Rinomina, EINVAL, 1, true);
  ops.fallisci(Chiamata::Collega, EPERM, 1, true);
}

// The start, in a child process killed just before or just after its first write of the
// copy's bytes.
void avvia_e_uccidi(const Scena& s, bool dopo) {
  pid_t pid = ::fork();
  if (pid == 0) {
    fs::OperazioniFinte ops;
    s.configura(ops, DISCO_ESTERNO);
    senza_rinomina_esclusiva(ops);
    ops.osserva([dopo](Chiamata c) {
      if (c == Chiamata::Scrivi && !dopo) ::raise(SIGKILL);
    });
    ops.osserva_dopo([dopo](Chiamata c) {
      if (c == Chiamata::Scrivi && dopo) ::raise(SIGKILL);
    });
    recupera_registri_orfani(s.dati, ops);
    ::_exit(0);
  }
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(stato)) << "the start was to be killed while it filled the name";
}

TEST(RecuperoDischi, SenzaRinominaEsclusivaLaCopiaSiRicopia) {
  enum class Caso { Intera, UccisaPrima, UccisaDopo, NomePresoNelFrattempo };
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (Caso caso :
         {Caso::Intera, Caso::UccisaPrima, Caso::UccisaDopo, Caso::NomePresoNelFrattempo}) {
      SCOPED_TRACE(std::string(verso == Verso::Esecuzione ? "run" : "undo") + ", case " +
                   std::to_string(static_cast<int>(caso)));
      Scena s(Lato::Destinazione, Radice::Dentro, verso);
      s.crash(Stato::CopiaIntera);
      stdfs::remove(s.f.origine);
      const stdfs::path bersaglio = s.f.bersaglio;
      const stdfs::path numerato = bersaglio.parent_path() / "fattura (2).pdf";
      stdfs::path posto = bersaglio;
      if (caso == Caso::UccisaPrima || caso == Caso::UccisaDopo) {
        avvia_e_uccidi(s, caso == Caso::UccisaDopo);
        // What the killed start made is under the name its record names.
        ASSERT_TRUE(stdfs::exists(bersaglio));
        EXPECT_TRUE(CONTENUTO.starts_with(leggi(bersaglio)));
        auto ultimo = ultimo_in_volo(leggi(percorso_in_volo(s.dati, ID)));
        ASSERT_TRUE(ultimo);
        EXPECT_EQ(ultimo->ricopia, bersaglio.native());
        EXPECT_EQ(leggi(s.f.provvisorio), CONTENUTO);
      }
      if (caso == Caso::NomePresoNelFrattempo) {
        // The record named the name, and another program took it before the file was made.
        FileInVolo f = s.f;
        f.ricopia = bersaglio.native();
        s.scrivi(percorso_in_volo(s.dati, ID), serializza_in_volo(f) + "\n");
        s.scrivi(bersaglio, "di un altro programma");
        posto = numerato;
      }
      fs::OperazioniFinte ops;
      s.configura(ops, DISCO_ESTERNO);
      senza_rinomina_esclusiva(ops);
      // Only the stores of the data folder are renamed over their old selves.
      int rinomine_semplici = 0;
      ops.fallisci_dove(Chiamata::RinominaSemplice, EPERM, [&](const fs::Luogo& l) {
        const bool della_copia = l.nome.filename() == stdfs::path(s.f.provvisorio).filename();
        rinomine_semplici += della_copia;
        return della_copia;
      });
      recupera_registri_orfani(s.dati, ops);
      EXPECT_EQ(rinomine_semplici, 0);
      EXPECT_FALSE(s.registro_rimasto());
      EXPECT_FALSE(stdfs::exists(s.f.provvisorio));
      EXPECT_EQ(leggi(posto), CONTENUTO);
      if (caso == Caso::NomePresoNelFrattempo) {
        EXPECT_EQ(leggi(bersaglio), "di un altro programma");
      } else {
        EXPECT_FALSE(stdfs::exists(numerato));
      }
      if (verso == Verso::Esecuzione) {
        EXPECT_TRUE(prova::nel_diario(s.dati, {s.f.origine, posto.native(), posto == numerato}));
      } else {
        EXPECT_TRUE(s.ricordato(posto.native()));
        EXPECT_FALSE(s.nel_diario());
      }
    }
  }
}

// A "ripristinati.json" that is there but does not read as the store names nothing: one start
// settles an undo's record; one that cannot be read keeps it.
TEST(RecuperoDischi, UnElencoDanneggiatoNonDecideNulla) {
  for (bool leggibile : {true, false}) {
    SCOPED_TRACE(leggibile ? "damaged" : "cannot be read");
    Scena s(Lato::Destinazione, Radice::Dentro, Verso::Annullamento);
    s.crash(Stato::PrimaDellaRimozione);
    s.t.scrivi("dati/ripristinati.json", "[{\"path\": ");
    fs::OperazioniFinte ops;
    s.configura(ops, DISCO_ESTERNO);
    if (!leggibile) {
      ops.fallisci_dove(Chiamata::Apri, EIO, [](const fs::Luogo& l) {
        return l.nome.filename() == "ripristinati.json";
      });
    }
    recupera_registri_orfani(s.dati, ops);
    EXPECT_EQ(s.in_volo_rimasto(), !leggibile);
    EXPECT_EQ(leggi(s.f.origine), CONTENUTO);
    EXPECT_EQ(stdfs::exists(s.f.bersaglio), !leggibile);
  }
}

}  // namespace
}  // namespace velmasta::records
