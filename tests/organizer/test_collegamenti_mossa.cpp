// Another program (a sync client, another user of a shared folder) swaps a folder for a link
// while files are being moved, and maybe back again a moment later: a folder of the
// destination, of a source, the old place of an undone file, the folder where the run put it
// or the one above it. Whenever the swap comes, no file goes through the link, none is taken
// from where it leads, nothing beyond it is removed, and none is lost: each file the walk had
// not yet reached is refused and stays where it is, and an undo keeps in the journal every
// move it could not make.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "altro_volume.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/esecuzione.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using prova::leggi;

constexpr int FILE_DELLA_CORSA = 4;

// Bytes by path of every regular file below a folder, links not followed.
std::map<std::string, std::string> file_sotto(const stdfs::path& cartella) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!stdfs::exists(cartella, ec)) return out;
  for (auto it = stdfs::recursive_directory_iterator(cartella); it != decltype(it)(); ++it) {
    if (it->is_symlink()) continue;
    if (it->is_regular_file()) out[it->path().string()] = leggi(it->path());
  }
  return out;
}

// Sources with a sub-folder of files, and beside it a hidden folder with files of the same
// names; a destination root (on `base`) and beside it a folder that links may lead to.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path sorgenti = t / "sorgenti";
  stdfs::path nascosta = sorgenti / ".nascosta";
  stdfs::path radice, fuori;
  std::map<std::string, std::string> originali;
  std::map<std::string, std::string> esche;  // what must never move
  std::vector<stdfs::path> cartelle_esca;    // folders beyond a link, which must stay
  PianoVelmasto piano;

  explicit Scena(const stdfs::path& base) {
    const std::string nome = t.radice().filename().string();
    radice = base / ("Ordinati-" + nome);
    fuori = base / ("Fuori-" + nome);
    stdfs::create_directories(fuori);
    piano.cartelle = {"Documenti/Sub"};
    for (int i = 0; i < FILE_DELLA_CORSA; ++i) {
      const std::string f = "f" + std::to_string(i) + ".pdf";
      auto origine = t.scrivi("sorgenti/sub/" + f, "vero " + std::to_string(i)).string();
      originali[origine] = "vero " + std::to_string(i);
      piano.spostamenti.push_back({origine, "Documenti/Sub", ""});
      esche[t.scrivi("sorgenti/.nascosta/" + f, "esca " + std::to_string(i)).string()] =
          "esca " + std::to_string(i);
    }
    EXPECT_TRUE(records::scrivi_impostazioni(dati, {{sorgenti.string()}, false, radice.string()}));
  }
  ~Scena() {
    std::error_code ec;
    stdfs::remove_all(radice, ec);
    stdfs::remove_all(fuori, ec);
  }

  Esito<EsitoEsecuzione> corsa(fs::OperazioniFile& ops = fs::operazioni_di_sistema()) {
    return esegui_e_registra(dati, piano, radice.string(), {sorgenti.string()}, 1, ops);
  }

  // The folder moved away (when it is there) and a link to `verso` in its place.
  static void scambia(const stdfs::path& cartella, const stdfs::path& verso) {
    std::error_code ec;
    if (stdfs::exists(cartella, ec)) {
      stdfs::rename(cartella, cartella.string() + "-via");
    } else {
      stdfs::create_directories(cartella.parent_path());
    }
    stdfs::create_directory_symlink(verso, cartella);
  }
  // The folder back in place of the link.
  static void rimetti(const stdfs::path& cartella) {
    std::error_code ec;
    if (!stdfs::is_symlink(cartella, ec)) return;
    stdfs::remove(cartella);
    if (stdfs::exists(cartella.string() + "-via", ec)) {
      stdfs::rename(cartella.string() + "-via", cartella);
    }
  }

  // After an undo: every file back at its origin, or where the run put it (the folder back in
  // place) and still named by the journal.
  void ogni_mossa_fatta_o_tenuta() const {
    auto voci = records::leggi_diario(dati);
    ASSERT_TRUE(voci) << voci.error();
    auto trovati = file_sotto(sorgenti);
    trovati.merge(file_sotto(radice));
    for (const auto& [origine, byte] : originali) {
      for (const auto& [percorso, b] : trovati) {
        if (b != byte || percorso == origine) continue;
        bool nominato = false;
        for (const auto& v : *voci) {
          for (const auto& m : v.spostamenti) nominato |= m.da == origine && m.a == percorso;
        }
        EXPECT_TRUE(nominato) << origine << " at " << percorso << " left the journal";
      }
    }
  }

  // Nothing reached through a link: the folder links lead to is as it was, the bait untouched;
  // every file once, byte for byte, in the sources or below the destination root.
  void nulla_attraverso_collegamenti() const {
    for (const auto& [percorso, byte] : file_sotto(fuori)) {
      auto esca = esche.find(percorso);
      EXPECT_TRUE(esca != esche.end() && esca->second == byte) << "through a link: " << percorso;
    }
    for (const auto& [percorso, byte] : esche) EXPECT_EQ(leggi(percorso), byte) << percorso;
    for (const auto& c : cartelle_esca) EXPECT_TRUE(stdfs::is_directory(c)) << c;
    auto trovati = file_sotto(sorgenti);
    trovati.merge(file_sotto(radice));
    std::map<std::string, int> volte;
    for (const auto& [percorso, byte] : trovati) {
      if (byte.starts_with("esca")) {
        EXPECT_TRUE(esche.contains(percorso)) << "bait moved to " << percorso;
      } else {
        ++volte[byte];
      }
    }
    for (const auto& [origine, byte] : originali) EXPECT_EQ(volte[byte], 1) << origine;
  }
};

// What the swap acts on, and the operation it disturbs.
struct Scambio {
  const char* caso;
  bool annullamento;  // during the undo of a whole run, else during the run
  std::function<void(Scena&)> fai;
  stdfs::path (*cartella)(const Scena&);  // the folder swapped
};

// The bait where a link may lead to, for the cases where the walk would find files there.
void esche_fuori(Scena& s) {
  for (int i = 0; i < FILE_DELLA_CORSA; ++i) {
    const std::string f = "f" + std::to_string(i) + ".pdf";
    s.esche[(s.fuori / f).string()] = "esca fuori " + std::to_string(i);
    std::ofstream(s.fuori / f) << "esca fuori " + std::to_string(i);
  }
}

stdfs::path sub_di_radice(const Scena& s) { return s.radice / "Documenti" / "Sub"; }
stdfs::path documenti(const Scena& s) { return s.radice / "Documenti"; }
stdfs::path sub_di_sorgenti(const Scena& s) { return s.sorgenti / "sub"; }

const std::vector<Scambio> SCAMBI = {
    {"destination folder during the run", false,
     [](Scena& s) { Scena::scambia(sub_di_radice(s), s.fuori); }, sub_di_radice},
    {"destination folder's parent during the run", false,
     [](Scena& s) { Scena::scambia(documenti(s), s.fuori); }, documenti},
    {"source folder, to a hidden one, during the run", false,
     [](Scena& s) { Scena::scambia(sub_di_sorgenti(s), s.nascosta); }, sub_di_sorgenti},
    {"old place's folder during the undo", true,
     [](Scena& s) { Scena::scambia(sub_di_sorgenti(s), s.fuori); }, sub_di_sorgenti},
    {"folder where the run put the files, during the undo", true,
     [](Scena& s) {
       esche_fuori(s);
       Scena::scambia(sub_di_radice(s), s.fuori);
     },
     sub_di_radice},
    // Beyond the link, an empty folder of the run's own name: the undo must not remove it.
    {"folder above where the run put the files, during the undo", true,
     [](Scena& s) {
       stdfs::create_directories(s.fuori / "Sub");
       s.cartelle_esca.push_back(s.fuori / "Sub");
       Scena::scambia(documenti(s), s.fuori);
     },
     documenti},
};

void esegui(Scena& s, bool annullamento, fs::OperazioniFile& ops) {
  if (annullamento) {
    (void)annulla_ultima_esecuzione(s.dati, ops);
  } else {
    auto esito = s.corsa(ops);
    ASSERT_TRUE(esito) << esito.error();
    // Refused files are refused for the link, and stay.
    for (const auto& f : esito->falliti) {
      EXPECT_TRUE(f.errore == DESTINAZIONE_NON_SICURA || f.errore == FUORI_AMBITO) << f.errore;
    }
  }
}

void prepara(Scena& s, const Scambio& scambio) {
  if (!scambio.annullamento) return;
  auto corsa = s.corsa();
  ASSERT_TRUE(corsa && corsa->spostati == FILE_DELLA_CORSA);
}

class ScambioConCollegamento : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ScambioConCollegamento, NessunFileAttraversaIlCollegamento) {
  const Scambio& scambio = SCAMBI[GetParam()];
  prova::CartellaProva stesso;
  prova::CartellaAltroVolume altro;
  std::vector<stdfs::path> basi = {stesso.radice()};
  if (!altro.radice().empty()) basi.push_back(altro.radice());
  for (const auto& base : basi) {
    // Every moment of the operation: before each folder it opens and before each move.
    std::map<Chiamata, int> quante;
    {
      Scena s(base);
      prepara(s, scambio);
      fs::OperazioniFinte conta;
      esegui(s, scambio.annullamento, conta);
      for (Chiamata c : {Chiamata::Apri, Chiamata::Rinomina}) quante[c] = conta.chiamate(c);
    }
    for (auto [chiamata, fino_a] : quante) {
      for (int n = 1; n <= fino_a; ++n) {
        // The link stays, or the folder is back before the next call of that kind.
        for (bool torna : {false, true}) {
          SCOPED_TRACE(std::string(scambio.caso) + ", " + base.string() + ", before " +
                       (chiamata == Chiamata::Apri ? "open " : "rename ") + std::to_string(n) +
                       (torna ? ", back before the next one" : ""));
          Scena s(base);
          prepara(s, scambio);
          fs::OperazioniFinte ops;
          ops.prima_di(
              chiamata, [&] { scambio.fai(s); }, n);
          if (torna) {
            ops.prima_di(
                chiamata, [&] { Scena::rimetti(scambio.cartella(s)); }, n + 1);
          }
          esegui(s, scambio.annullamento, ops);
          s.nulla_attraverso_collegamenti();
          if (scambio.annullamento) {
            Scena::rimetti(scambio.cartella(s));
            s.ogni_mossa_fatta_o_tenuta();
          }
          if (HasFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Casi, ScambioConCollegamento,
                         ::testing::Range<std::size_t>(0, SCAMBI.size()));

// Swapped before the run reaches the folder at all: nothing moves, every file stays.
TEST(ScambioConCollegamento, PrimaDellaCorsaNullaSiMuove) {
  for (const auto& scambio : SCAMBI) {
    if (scambio.annullamento) continue;
    SCOPED_TRACE(scambio.caso);
    prova::CartellaProva base;
    Scena s(base.radice());
    scambio.fai(s);
    auto esito = s.corsa();
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_EQ(esito->spostati, 0u);
    EXPECT_EQ(esito->falliti.size(), static_cast<std::size_t>(FILE_DELLA_CORSA));
    s.nulla_attraverso_collegamenti();
  }
}

}  // namespace
}  // namespace velmasta::organizer
