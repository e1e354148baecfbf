// Whatever call of the file system fails, and whatever another program does to the folders
// during a run, no file is lost, none goes through a link, and every file that has left its
// origin is named by a record that the next start reads.
//
// A run, a pass (also one after an undo killed part-way, which must leave every file that
// undo put back where it is), an undo and the start-up recovery itself (after a run or an
// undo killed part-way) each see, in turn, every call of every kind made to fail with each
// error a disk gives for it (that one call, or that one and every later one, as on a disk that
// stays broken); the next start then settles with the real calls, and every file is found
// exactly once: where it was, or where a journal entry says it went (after an undo: where an
// entry says, or back at its old place and remembered as put back). No temporary copy is left,
// and what the operation answered agrees with the journal.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "altro_volume.hpp"
#include "claude/assistente.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/esecuzione.hpp"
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
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;

const std::vector<std::string> CARTELLE = {"Documenti", "Foto/2020"};

// Places every file by name in the first folder of the structure.
class AssistenteDocumenti final : public claude::Assistente {
 public:
  Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente&,
                                                     const claude::RiassuntoFile&) override {
    return CARTELLE;
  }
  Esito<std::vector<claude::EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<search::FileRecord>& file) override {
    std::vector<claude::EsitoAssegnazione> out;
    for (const auto& f : file) out.push_back(claude::Assegnato{f.path, CARTELLE[0], "nome"});
    return out;
  }
  Esito<std::vector<claude::AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<claude::FileConAnteprima>&) override {
    return std::vector<claude::AssegnazioneContenuto>{};
  }
};

// Sources with files in a sub-folder, a destination (on `base`) that already holds a file of
// the user's under a name the run wants, the settings, profile and structure a pass needs, and
// the plan of a run. With `chiavetta`, the destination's disk is like an exFAT stick through
// FUSE: no rename that refuses to replace, no hard links, inode numbers that do not last; every
// call the test makes, the next start's included, sees it so.
struct Scena {
  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path sorgenti = t / "sorgenti";
  stdfs::path radice;
  std::map<std::string, std::string> originali;  // origin -> bytes, each unique
  std::set<std::string> rimessi;  // the origins an undo killed before the operation put back
  std::pair<stdfs::path, std::string> dell_utente;
  PianoVelmasto piano;
  bool chiavetta = false;

  explicit Scena(const stdfs::path& base, bool come_chiavetta = false) : chiavetta(come_chiavetta) {
    radice = base / ("Ordinati-" + t.radice().filename().string());
    piano.cartelle = CARTELLE;
    const char* nomi[] = {"a.pdf", "sub/b.pdf", "sub/c.txt", "d.jpg"};
    for (int i = 0; i < 4; ++i) {
      std::string byte = "file " + std::to_string(i) + std::string(700 * (i + 1), 'x');
      auto origine = t.scrivi(std::string("sorgenti/") + nomi[i], byte).string();
      originali[origine] = byte;
      piano.spostamenti.push_back({origine, CARTELLE[i % 2], ""});
    }
    dell_utente = {radice / CARTELLE[0] / "a.pdf", "dell'utente"};
    stdfs::create_directories(dell_utente.first.parent_path());
    std::ofstream(dell_utente.first, std::ios::binary) << dell_utente.second;
    EXPECT_TRUE(
        records::scrivi_impostazioni(p.dati, {{sorgenti.string()}, false, radice.string()}));
    EXPECT_TRUE(records::salva_profilo(p.app, records::ProfiloUtente{}));
    EXPECT_TRUE(salva_struttura(p.dati, {CARTELLE, radice.string(), 1}));
    p.app.credenziale = [](const stdfs::path&) -> Esito<std::string> { return std::string("x"); };
    p.app.crea_assistente = [](const std::string&) -> std::unique_ptr<claude::Assistente> {
      return std::make_unique<AssistenteDocumenti>();
    };
  }
  ~Scena() {
    std::error_code ec;
    stdfs::remove_all(radice, ec);
  }

  // The calls as the destination's disk answers them.
  void come_il_disco(fs::OperazioniFinte& ops) const {
    if (!chiavetta) return;
    ops.senza_rinomine_esclusive(radice);
    struct stat st {};
    EXPECT_EQ(::stat(radice.c_str(), &st), 0) << radice;
    ops.marca(st.st_dev, "uuid:chiavetta", false);
  }

  Esito<EsitoEsecuzione> corsa(fs::OperazioniFile& ops) {
    return esegui_e_registra(p.dati, piano, radice.string(), {sorgenti.string()}, 1, ops);
  }
  Esito<EsitoEsecuzione> corsa() {
    fs::OperazioniFinte ops;
    come_il_disco(ops);
    return corsa(ops);
  }
};

enum class Operazione {
  Corsa,
  Giro,
  GiroDopoAnnullamento,
  Annullamento,
  RecuperoCorsa,
  RecuperoAnnullamento
};

std::string nome(Operazione op) {
  switch (op) {
    case Operazione::Corsa:
      return "Corsa";
    case Operazione::Giro:
      return "Giro";
    case Operazione::GiroDopoAnnullamento:
      return "GiroDopoAnnullamento";
    case Operazione::Annullamento:
      return "Annullamento";
    case Operazione::RecuperoCorsa:
      return "RecuperoCorsa";
    case Operazione::RecuperoAnnullamento:
      return "RecuperoAnnullamento";
  }
  return {};
}

bool annulla(Operazione op) {
  return op == Operazione::Annullamento || op == Operazione::RecuperoAnnullamento;
}

// What a process killed part-way leaves: the run (or the undo) in a child, which dies just
// after the first call for which `basta` holds.
void uccidi_quando(Scena& s, bool annullamento, const std::function<bool(Chiamata)>& basta) {
  pid_t pid = ::fork();
  if (pid == 0) {
    fs::OperazioniFinte ops;
    s.come_il_disco(ops);
    ops.osserva_dopo([&](Chiamata c) {
      if (basta(c)) ::raise(SIGKILL);
    });
    if (annullamento) {
      (void)annulla_ultima_esecuzione(s.p.dati, ops);
    } else {
      (void)s.corsa(ops);
    }
    ::_exit(0);
  }
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(stato)) << "the child was to die part-way";
}

void uccidi_dopo_rinomina(Scena& s, bool annullamento, int n) {
  int viste = 0;
  uccidi_quando(s, annullamento,
                [&](Chiamata c) { return c == Chiamata::Rinomina && ++viste == n; });
}

// An undo killed once three files are back: its list names the first two, its in-flight record
// the third. The first entry is moved by hand from the list to "ripristinati.json", as it is,
// so that each of the three protects one file. Then a new file comes to the sources.
void lascia_annullamento_a_meta(Scena& s, const std::string& id_run) {
  auto tornati = [&] {
    std::set<std::string> out;
    for (const auto& [origine, byte] : s.originali) {
      if (stdfs::exists(origine)) out.insert(origine);
    }
    return out;
  };
  uccidi_quando(s, true, [&](Chiamata) { return tornati().size() == 3; });
  s.rimessi = tornati();
  EXPECT_EQ(s.rimessi.size(), 3u);
  const auto lista = records::percorso_rimessi(s.p.dati, id_run);
  const std::string righe = leggi(lista);
  const auto fine = righe.find('\n') + 1;
  const auto prima = records::leggi_rimessi(righe.substr(0, fine));
  EXPECT_EQ(prima.size(), 1u);
  EXPECT_EQ(records::leggi_rimessi(righe.substr(fine)).size(), 1u);
  EXPECT_TRUE(scrivi_ripristinati(s.p.dati, prima));
  std::ofstream(lista, std::ios::binary | std::ios::trunc) << righe.substr(fine);
  EXPECT_TRUE(stdfs::exists(records::percorso_in_volo(s.p.dati, id_run)));
  const std::string byte = "file nuovo" + std::string(3500, 'y');
  s.originali[s.t.scrivi("sorgenti/e.pdf", byte).string()] = byte;
}

// What the operation under test starts from: for an undo, the run it undoes (returned); for a
// recovery, what a killed run or undo left.
std::optional<records::VoceDiario> prepara(Scena& s, Operazione op) {
  if (op == Operazione::RecuperoCorsa) uccidi_dopo_rinomina(s, false, 3);
  if (!annulla(op) && op != Operazione::GiroDopoAnnullamento) return std::nullopt;
  auto corsa = s.corsa();
  EXPECT_TRUE(corsa) << corsa.error();
  EXPECT_EQ(corsa->spostati, s.originali.size());
  auto voci = records::leggi_diario(s.p.dati);
  EXPECT_TRUE(voci && !voci->empty());
  if (op == Operazione::RecuperoAnnullamento) uccidi_dopo_rinomina(s, true, 2);
  if (op == Operazione::GiroDopoAnnullamento) lascia_annullamento_a_meta(s, voci->back().id_run);
  return voci->back();
}

// What an operation answered.
struct Risposta {
  std::optional<Esito<EsitoEsecuzione>> esecuzione;
  std::optional<Esito<EsitoAnnullamento>> annullamento;
};

Risposta esegui(Scena& s, Operazione op, fs::OperazioniFile& ops) {
  switch (op) {
    case Operazione::Corsa:
      return {s.corsa(ops), {}};
    case Operazione::Giro:
    case Operazione::GiroDopoAnnullamento:
      return {giro_incrementale(s.p.app, ops), {}};
    case Operazione::Annullamento:
      return {{}, annulla_ultima_esecuzione(s.p.dati, ops)};
    case Operazione::RecuperoCorsa:
    case Operazione::RecuperoAnnullamento:
      (void)records::recupera_registri_orfani(s.p.dati, ops);
      break;
  }
  return {};
}

const records::VoceDiario* voce_di(const std::vector<records::VoceDiario>& voci,
                                   const std::string& id) {
  auto it = std::find_if(voci.begin(), voci.end(),
                         [&](const records::VoceDiario& v) { return v.id_run == id; });
  return it == voci.end() ? nullptr : &*it;
}

// No reply of success while a file the run moved is in no entry; after an undo that failed the
// run is in the journal as it was, after one that succeeded only what it kept (each move with
// its conflict) is.
void risposta_concorde(const Scena& s, const Risposta& r,
                       const std::optional<records::VoceDiario>& annullata) {
  auto voci = records::leggi_diario(s.p.dati);
  ASSERT_TRUE(voci) << voci.error();
  if (r.esecuzione && *r.esecuzione) {
    const auto& e = **r.esecuzione;
    const auto* v = voce_di(*voci, e.id_run);
    if (e.spostati == 0) {
      EXPECT_EQ(v, nullptr) << e.id_run;
    } else {
      ASSERT_NE(v, nullptr) << "the reply names " << e.spostati << " moves of no entry";
      EXPECT_EQ(v->spostamenti.size(), e.spostati);
    }
  }
  if (r.annullamento) {
    const auto* v = voce_di(*voci, annullata->id_run);
    if (!*r.annullamento) {
      ASSERT_NE(v, nullptr) << "a failed undo took its run off: " << r.annullamento->error();
      EXPECT_EQ(*v, *annullata) << r.annullamento->error();
      return;
    }
    if (v == nullptr) return;
    const auto& conflitti = (*r.annullamento)->conflitti;
    for (const auto& m : v->spostamenti) {
      EXPECT_TRUE(std::any_of(conflitti.begin(), conflitti.end(),
                              [&](const ConflittoRipristino& c) { return c.file == m.a; }))
          << "kept without a conflict: " << m.a;
    }
  }
}

// Every regular file and link below a folder, with its bytes.
std::map<std::string, std::string> file_sotto(const stdfs::path& cartella) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!stdfs::exists(cartella, ec)) return out;
  for (auto& e : stdfs::recursive_directory_iterator(cartella)) {
    if (e.is_symlink() || e.is_regular_file()) out[e.path().string()] = leggi(e.path());
  }
  return out;
}

bool nominato(const std::vector<records::VoceDiario>& voci, const std::string& da,
              const std::string& a) {
  for (const auto& v : voci) {
    for (const auto& m : v.spostamenti) {
      if (m.da == da && m.a == a) return true;
    }
  }
  return false;
}

// The next start, then every file byte for byte, the user's own file untouched: at its origin
// (after an undo, remembered as put back), or where an entry of the journal says it went. A
// file is found once, or, where a copy to another volume could not tell whether its original
// was still there, twice: at its origin and where the run put it, never lost.
void ogni_file_una_volta(const Scena& s, Operazione op) {
  fs::OperazioniFinte ops;
  s.come_il_disco(ops);
  records::recupera_registri_orfani(s.p.dati, ops);
  auto voci = records::leggi_diario(s.p.dati);
  ASSERT_TRUE(voci) << voci.error();
  auto rimessi = leggi_ripristinati(s.p.dati);
  ASSERT_TRUE(rimessi) << rimessi.error();
  auto trovati = file_sotto(s.sorgenti);
  trovati.merge(file_sotto(s.radice));
  ASSERT_EQ(trovati[s.dell_utente.first.string()], s.dell_utente.second);
  trovati.erase(s.dell_utente.first.string());
  std::map<std::string, std::vector<std::string>> dove;  // bytes -> where they are
  for (const auto& [percorso, byte] : trovati) {
    EXPECT_FALSE(stdfs::path(percorso).filename().string().starts_with(".velmasta-copia-"))
        << "a temporary copy is left: " << percorso;
    dove[byte].push_back(percorso);
  }
  for (const auto& [byte, percorsi] : dove) {
    EXPECT_TRUE(std::any_of(s.originali.begin(), s.originali.end(),
                            [&](const auto& o) { return o.second == byte; }))
        << "bytes of no file at " << percorsi.front();
  }
  for (const auto& [origine, byte] : s.originali) {
    const auto& qui = dove[byte];
    if (qui.empty()) {
      ADD_FAILURE() << "lost: " << origine;
      continue;
    }
    const bool all_origine = std::find(qui.begin(), qui.end(), origine) != qui.end();
    EXPECT_TRUE(qui.size() == 1 || (qui.size() == 2 && all_origine)) << "twice: " << origine;
    // After an undo, the copy back at the origin is the one remembered; the original it could
    // not see any more may still be where the run put it.
    const bool tornato =
        all_origine &&
        (op == Operazione::GiroDopoAnnullamento ? s.rimessi.contains(origine) : annulla(op));
    for (const auto& p : qui) {
      if (p != origine && !tornato) {
        EXPECT_TRUE(nominato(*voci, origine, p)) << origine << " at " << p << " is unrecorded";
      }
    }
    if (tornato) {
      auto ora = rileva_ripristinato(origine);
      ASSERT_TRUE(ora);
      EXPECT_TRUE(e_ripristinato(*rimessi, origine, ora->size, ora->modified))
          << origine << " is back but not remembered";
    }
  }
}

// What an undo killed before the operation put back is still at its old place, byte for byte.
void rimessi_restano(const Scena& s) {
  for (const auto& origine : s.rimessi) {
    EXPECT_EQ(leggi(origine), s.originali.at(origine)) << "moved again: " << origine;
  }
}

struct Guasto {
  Chiamata chiamata;
  int codice;
};

const char* nome(Chiamata c) {
  static const char* const nomi[] = {
      "look-up",       "rename", "store rename", "link",  "unlink",  "create",     "open",
      "mkdir",         "rmdir",  "read",         "write", "fsync",   "attributes", "close",
      "open to write", "pwrite", "truncate",     "lock",  "listing", "file system"};
  return nomi[static_cast<int>(c)];
}

// Every kind of call with every error a disk gives for it that takes a path of its own: EIO
// for all of them; running out of descriptors for the opens; a full disk for the writes and
// whatever makes a name; no permission for the opens and the look-ups.
std::vector<Guasto> guasti() {
  std::vector<Guasto> out;
  for (int k = 0; k <= static_cast<int>(Chiamata::Marchio); ++k) {
    out.push_back({static_cast<Chiamata>(k), EIO});
  }
  for (Chiamata c : {Chiamata::Apri, Chiamata::ApriScrittura, Chiamata::Crea}) {
    out.push_back({c, EMFILE});
  }
  for (Chiamata c : {Chiamata::Scrivi, Chiamata::ScriviInPosizione, Chiamata::Sincronizza,
                     Chiamata::Tronca, Chiamata::Crea, Chiamata::CreaCartella, Chiamata::Collega,
                     Chiamata::Rinomina, Chiamata::RinominaSemplice}) {
    out.push_back({c, ENOSPC});
  }
  for (Chiamata c : {Chiamata::Apri, Chiamata::ApriScrittura, Chiamata::Crea, Chiamata::Stato,
                     Chiamata::Elenca}) {
    out.push_back({c, EACCES});
  }
  return out;
}

// Where the destination lies: its base folder, and whether that disk is like an exFAT stick.
struct Base {
  stdfs::path cartella;
  bool chiavetta = false;
};

// The destinations: on this file system, and on another one where the machine has it (moves
// there are copies), as it is and like a stick. A pass after an undo is only tried on this
// one: what is new there is what it reads, and a pass's copies are the plain pass's to try;
// the stick, which changes only how a copy takes its name, is tried with runs, undos and
// starts.
std::vector<Base> basi(Operazione op, const prova::CartellaProva& stesso,
                       const prova::CartellaAltroVolume& altro) {
  std::vector<Base> out = {{stesso.radice()}};
  if (altro.radice().empty()) return out;
  if (op != Operazione::GiroDopoAnnullamento) out.push_back({altro.radice()});
  if (op != Operazione::Giro && op != Operazione::GiroDopoAnnullamento) {
    out.push_back({altro.radice(), true});
  }
  return out;
}

// The kinds of the calls a whole operation makes, in order. The pass, undisturbed, moves every
// file (after an undo, only the new one): a pass that moved nothing would prove nothing.
std::vector<Chiamata> chiamate_di(const Base& base, Operazione op) {
  Scena s(base.cartella, base.chiavetta);
  prepara(s, op);
  fs::OperazioniFinte conta;
  s.come_il_disco(conta);
  std::vector<Chiamata> fatte;
  conta.osserva([&](Chiamata c) { fatte.push_back(c); });
  auto r = esegui(s, op, conta);
  if (op == Operazione::Giro || op == Operazione::GiroDopoAnnullamento) {
    const std::size_t nuovi = op == Operazione::Giro ? s.originali.size() : 1;
    EXPECT_TRUE(r.esecuzione && *r.esecuzione && (*r.esecuzione)->spostati == nuovi)
        << "the pass did not move its files";
  }
  rimessi_restano(s);
  return fatte;
}

// One case: the guards it sets on the calls.
using Preparazione = std::function<void(fs::OperazioniFinte&)>;

void prova_caso(const Base& base, Operazione op, const std::string& caso,
                const Preparazione& guasti) {
  SCOPED_TRACE(base.cartella.string() + (base.chiavetta ? " (a stick)" : "") + ": " + caso);
  Scena s(base.cartella, base.chiavetta);
  auto annullata = prepara(s, op);
  fs::OperazioniFinte ops;
  s.come_il_disco(ops);
  guasti(ops);
  auto r = esegui(s, op, ops);
  rimessi_restano(s);
  risposta_concorde(s, r, annullata);
  ogni_file_una_volta(s, op);
}

class DiscoPieno : public ::testing::TestWithParam<Operazione> {};

TEST_P(DiscoPieno, OgniFileUscitoDallOrigineEScrittoDaQualcheParte) {
  const Operazione op = GetParam();
  prova::CartellaProva stesso;
  prova::CartellaAltroVolume altro;
  for (const auto& base : basi(op, stesso, altro)) {
    const auto fatte = chiamate_di(base, op);
    if (HasFailure()) return;
    for (const auto& g : guasti()) {
      const auto quante = std::count(fatte.begin(), fatte.end(), g.chiamata);
      for (int n = 1; n <= quante; ++n) {
        for (bool sempre : {false, true}) {
          // And, the worst case, the stores cannot be replaced either, so that only the line
          // journal and the in-flight record are left for the next start.
          for (bool senza_store : {false, true}) {
            if (senza_store && g.codice != ENOSPC) continue;
            prova_caso(base, op,
                       std::string(nome(g.chiamata)) + " " + std::to_string(n) + " of " +
                           std::to_string(quante) + " fails with " + fs::errore_os(g.codice) +
                           (sempre ? ", and every later one" : "") +
                           (senza_store ? ", no store written" : ""),
                       [&](fs::OperazioniFinte& ops) {
                         ops.fallisci(g.chiamata, g.codice, n, sempre);
                         if (senza_store) ops.fallisci(Chiamata::RinominaSemplice, ENOSPC, 1, true);
                       });
            if (HasFailure()) return;
          }
        }
      }
    }
    // The disk fills up: from one write on, every write of any kind fails.
    std::map<Chiamata, int> prima;
    for (std::size_t i = 0; i < fatte.size(); ++i) {
      const Chiamata c = fatte[i];
      if (c == Chiamata::Scrivi || c == Chiamata::ScriviInPosizione) {
        prova_caso(base, op, "every write from call " + std::to_string(i + 1),
                   [&](fs::OperazioniFinte& ops) {
                     for (Chiamata k : {Chiamata::Scrivi, Chiamata::ScriviInPosizione}) {
                       ops.fallisci(k, ENOSPC, prima[k] + 1, true);
                     }
                   });
        if (HasFailure()) return;
      }
      ++prima[c];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operazioni, DiscoPieno,
                         ::testing::Values(Operazione::Corsa, Operazione::Giro,
                                           Operazione::GiroDopoAnnullamento,
                                           Operazione::Annullamento, Operazione::RecuperoCorsa,
                                           Operazione::RecuperoAnnullamento),
                         [](const auto& info) { return nome(info.param); });

// Two runs started in the same second, the second by a new process (its counter from 0 again),
// and that one cut short before its entry reached the journal: they get names of their own,
// the next start adds the second run, and undo takes back the second one.
TEST(StessoSecondo, DueCorseNonSiConfondono) {
  prova::CartellaProva stesso;
  Scena s(stesso.radice());
  PianoVelmasto prima = s.piano, seconda = s.piano;
  prima.spostamenti.resize(2);
  seconda.spostamenti.erase(seconda.spostamenti.begin(), seconda.spostamenti.begin() + 2);
  const std::vector<std::string> radici = {s.sorgenti.string()};

  CONTATORE_RUN.store(0);
  auto uno = esegui_e_registra(s.p.dati, prima, s.radice.string(), radici, 1'700'000'000);
  ASSERT_TRUE(uno) << uno.error();
  CONTATORE_RUN.store(0);
  fs::OperazioniFinte ops;
  ops.fallisci(Chiamata::RinominaSemplice, ENOSPC, 1, true);  // its entry never lands
  ASSERT_FALSE(esegui_e_registra(s.p.dati, seconda, s.radice.string(), radici, 1'700'000'000, ops));

  EXPECT_EQ(records::recupera_registri_orfani(s.p.dati), 1u);
  auto voci = records::leggi_diario(s.p.dati);
  ASSERT_TRUE(voci);
  ASSERT_EQ(voci->size(), 2u);
  EXPECT_EQ((*voci)[0].id_run, uno->id_run);
  EXPECT_NE((*voci)[1].id_run, uno->id_run);
  EXPECT_EQ((*voci)[1].spostamenti.size(), 2u);
  ogni_file_una_volta(s, Operazione::Corsa);

  auto annullo = annulla_ultima_esecuzione(s.p.dati);
  ASSERT_TRUE(annullo) << annullo.error();
  EXPECT_EQ(annullo->ripristinati, 2u);
  for (const auto& sp : seconda.spostamenti) EXPECT_EQ(leggi(sp.origine), s.originali[sp.origine]);
  for (const auto& sp : prima.spostamenti) EXPECT_FALSE(stdfs::exists(sp.origine));
  voci = records::leggi_diario(s.p.dati);
  ASSERT_EQ(voci->size(), 1u);
  EXPECT_EQ(voci->front().id_run, uno->id_run);
}

}  // namespace
}  // namespace velmasta::organizer
