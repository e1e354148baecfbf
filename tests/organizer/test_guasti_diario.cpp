// Whatever write of the data folder fails, and whatever another program does to the folders
// during a run, no file is lost, none goes through a link, and every file that has left its
// origin is named by a record that the next start reads.
//
// A run, a pass and an undo each see, in turn, every write, flush, rename and cut made to fail
// with ENOSPC (that one call, or that one and every later one, as on a disk that stays full);
// the next start then settles with the real calls, and every file is found exactly once:
// where it was, or where a journal entry says it went (after an undo: where an entry says, or
// back at its old place and remembered as put back).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include "platform/flag.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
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
// the plan of a run.
struct Scena {
  prova::CartellaProva t;
  prova::AppProva p{t / "dati"};
  stdfs::path sorgenti = t / "sorgenti";
  stdfs::path radice;
  std::map<std::string, std::string> originali;  // origin -> bytes, each unique
  std::pair<stdfs::path, std::string> dell_utente;
  PianoVelmasto piano;

  explicit Scena(const stdfs::path& base) {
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

  Esito<EsitoEsecuzione> corsa(fs::OperazioniFile& ops = fs::operazioni_di_sistema()) {
    return esegui_e_registra(p.dati, piano, radice.string(), {sorgenti.string()}, 1, ops);
  }
};

enum class Operazione { Corsa, Giro, Annullamento };

std::string nome(Operazione op) {
  switch (op) {
    case Operazione::Corsa:
      return "Corsa";
    case Operazione::Giro:
      return "Giro";
    case Operazione::Annullamento:
      return "Annullamento";
  }
  return {};
}

// Before an undo, the run it undoes.
void prepara(Scena& s, Operazione op) {
  if (op != Operazione::Annullamento) return;
  auto corsa = s.corsa();
  ASSERT_TRUE(corsa) << corsa.error();
  ASSERT_EQ(corsa->spostati, s.originali.size());
}

void esegui(Scena& s, Operazione op, fs::OperazioniFile& ops) {
  switch (op) {
    case Operazione::Corsa:
      (void)s.corsa(ops);
      break;
    case Operazione::Giro:
      (void)giro_incrementale(s.p.app, ops);
      break;
    case Operazione::Annullamento:
      (void)annulla_ultima_esecuzione(s.p.dati, ops);
      break;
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

// The next start, then every file exactly once, byte for byte, the user's own file untouched:
// at its origin (after an undo, remembered as put back), or where an entry of the journal
// says it went.
void ogni_file_una_volta(const Scena& s, Operazione op) {
  records::recupera_registri_orfani(s.p.dati);
  auto voci = records::leggi_diario(s.p.dati);
  ASSERT_TRUE(voci) << voci.error();
  auto rimessi = leggi_ripristinati(s.p.dati);
  ASSERT_TRUE(rimessi) << rimessi.error();
  auto trovati = file_sotto(s.sorgenti);
  trovati.merge(file_sotto(s.radice));
  ASSERT_EQ(trovati[s.dell_utente.first.string()], s.dell_utente.second);
  trovati.erase(s.dell_utente.first.string());
  std::map<std::string, std::string> dove;  // bytes -> where they are
  for (const auto& [percorso, byte] : trovati) {
    EXPECT_TRUE(dove.emplace(byte, percorso).second) << "twice: " << percorso;
  }
  EXPECT_EQ(trovati.size(), s.originali.size());
  for (const auto& [origine, byte] : s.originali) {
    auto it = dove.find(byte);
    if (it == dove.end()) {
      ADD_FAILURE() << "lost: " << origine;
      continue;
    }
    const std::string& qui = it->second;
    if (qui != origine) {
      EXPECT_TRUE(nominato(*voci, origine, qui)) << origine << " at " << qui << " is unrecorded";
    } else if (op == Operazione::Annullamento) {
      auto ora = rileva_ripristinato(origine);
      ASSERT_TRUE(ora);
      EXPECT_TRUE(e_ripristinato(*rimessi, origine, ora->size, ora->modified))
          << origine << " is back but not remembered";
    }
  }
}

struct Guasto {
  Chiamata chiamata;
  const char* nome;
};

const Guasto GUASTI[] = {{Chiamata::Scrivi, "write"},
                         {Chiamata::ScriviInPosizione, "pwrite"},
                         {Chiamata::Sincronizza, "fsync"},
                         {Chiamata::Rinomina, "rename"},
                         {Chiamata::RinominaSemplice, "store rename"},
                         {Chiamata::Tronca, "truncate"}};

// The base folders of the destination: this file system, and another one where the machine
// has it (moves there are copies).
std::vector<stdfs::path> basi(const prova::CartellaProva& stesso,
                              const prova::CartellaAltroVolume& altro) {
  std::vector<stdfs::path> out = {stesso.radice()};
  if (!altro.radice().empty()) out.push_back(altro.radice());
  return out;
}

// The kinds of the calls a whole operation makes, in order.
std::vector<Chiamata> chiamate_di(const stdfs::path& base, Operazione op) {
  Scena s(base);
  prepara(s, op);
  fs::OperazioniFinte conta;
  std::vector<Chiamata> fatte;
  conta.osserva([&](Chiamata c) { fatte.push_back(c); });
  esegui(s, op, conta);
  return fatte;
}

// One case: the guards it sets on the calls.
using Preparazione = std::function<void(fs::OperazioniFinte&)>;

void prova_caso(const stdfs::path& base, Operazione op, const std::string& caso,
                const Preparazione& guasti) {
  SCOPED_TRACE(base.string() + ": " + caso);
  Scena s(base);
  prepara(s, op);
  fs::OperazioniFinte ops;
  guasti(ops);
  esegui(s, op, ops);
  ogni_file_una_volta(s, op);
}

class DiscoPieno : public ::testing::TestWithParam<Operazione> {};

TEST_P(DiscoPieno, OgniFileUscitoDallOrigineEScrittoDaQualcheParte) {
  const Operazione op = GetParam();
  prova::CartellaProva stesso;
  prova::CartellaAltroVolume altro;
  for (const auto& base : basi(stesso, altro)) {
    const auto fatte = chiamate_di(base, op);
    for (const auto& g : GUASTI) {
      const auto quante = std::count(fatte.begin(), fatte.end(), g.chiamata);
      for (int n = 1; n <= quante; ++n) {
        for (bool sempre : {false, true}) {
          // And, the worst case, the stores cannot be replaced either, so that only the line
          // journal and the in-flight record are left for the next start.
          for (bool senza_store : {false, true}) {
            prova_caso(base, op,
                       std::string(g.nome) + " " + std::to_string(n) + " of " +
                           std::to_string(quante) + (sempre ? " and every later one" : "") +
                           (senza_store ? ", no store written" : ""),
                       [&](fs::OperazioniFinte& ops) {
                         ops.fallisci(g.chiamata, ENOSPC, n, sempre);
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
                                           Operazione::Annullamento),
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
