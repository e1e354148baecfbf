// Folders that the protected trees exempt (removable drives, a home folder below a system
// tree) are reached by the organising scan and the search index, each once, while the rest of
// the trees stays out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "search/cammino.hpp"
#include "search/indice.hpp"
#include "search/scansione.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::search {
namespace {

namespace stdfs = std::filesystem;

using Relativi = std::vector<std::string>;

// A fake root whose protected trees (run, var, usr) hold a drive under run/media and a home
// folder under var/home, beside files of the trees that must stay out; home/v is outside them.
class CartelleEsenti : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"run/media/u/USB/foto.jpg", "run/user/1000/x.pdf", "var/home/u/Documenti/b.pdf",
          "var/home/u/.config/c.pdf", "var/home/altro/e.pdf", "var/lib/d.pdf", "usr/share/f.pdf",
          "home/v/g.pdf"}) {
      t.scrivi(f, "x");
    }
  }

  sistema::ZoneProtette zone(const Relativi& esenti) const {
    return sistema::ZoneProtette({p("run"), p("var"), p("usr")}, assoluti(esenti));
  }

  std::string p(std::string_view relativo) const {
    return relativo.empty() ? t.radice().string() : (t / relativo).string();
  }

  std::vector<std::string> assoluti(const Relativi& relativi) const {
    std::vector<std::string> out;
    for (const auto& r : relativi) out.push_back(p(r));
    return out;
  }

  static std::vector<std::string> percorsi(const std::vector<FileRecord>& file) {
    std::vector<std::string> out;
    for (const auto& f : file) out.push_back(f.path);
    return out;
  }

  static std::vector<std::string> in_ordine(std::vector<FileRecord> file) {
    auto out = percorsi(file);
    std::sort(out.begin(), out.end());
    return out;
  }

  prova::CartellaProva t;
  // Outside the fake root, so that the index's own files never show in its walk.
  prova::CartellaProva fuori;
  const stdfs::path dati = fuori / "dati";
};

const Relativi ESENTI = {"run/media", "var/home/u"};

// The same roots as sources, as the whole computer's drive roots, and for the index.
TEST_F(CartelleEsenti, RaggiunteUnaVoltaDaSorgentiComputerEIndice) {
  struct Caso {
    Relativi radici;
    Relativi esenti;
    Relativi attesi;  // in order: the roots' walks, then the exempted folders in the zones' order
  };
  const Caso casi[] = {
      {{""}, ESENTI, {"home/v/g.pdf", "run/media/u/USB/foto.jpg", "var/home/u/Documenti/b.pdf"}},
      // The exempted folders walked in the zones' order, not in the order of their trees.
      {{""},
       {"var/home/u", "run/media"},
       {"home/v/g.pdf", "var/home/u/Documenti/b.pdf", "run/media/u/USB/foto.jpg"}},
      {{"var"}, ESENTI, {"var/home/u/Documenti/b.pdf"}},
      {{"var/home"}, ESENTI, {"var/home/u/Documenti/b.pdf"}},
      {{"run"}, ESENTI, {"run/media/u/USB/foto.jpg"}},
      // A root that is, or lies in, an exempted folder reaches it by its own walk.
      {{"run/media"}, ESENTI, {"run/media/u/USB/foto.jpg"}},
      {{"var/home/u/Documenti"}, ESENTI, {"var/home/u/Documenti/b.pdf"}},
      {{"var/home/u", ""},
       ESENTI,
       {"var/home/u/Documenti/b.pdf", "home/v/g.pdf", "run/media/u/USB/foto.jpg"}},
      // Two roots that hold the same exempted folder: it is walked once.
      {{"", "var", "var/home"},
       ESENTI,
       {"home/v/g.pdf", "run/media/u/USB/foto.jpg", "var/home/u/Documenti/b.pdf"}},
      {{"var/lib", "usr", "run/user"}, ESENTI, {}},
      // A home folder outside the trees is walked by the root's own walk alone.
      {{""}, {"run/media", "home/v"}, {"home/v/g.pdf", "run/media/u/USB/foto.jpg"}},
      // An exempted folder inside another is walked with it.
      {{"run"}, {"run/media/u", "run/media"}, {"run/media/u/USB/foto.jpg"}},
  };
  for (const auto& c : casi) {
    const auto attesi = assoluti(c.attesi);
    const auto radici = assoluti(c.radici);
    const auto zone_caso = zone(c.esenti);
    records::Impostazioni sorgenti{radici, false, p("Ordinati"), true, true};
    EXPECT_EQ(percorsi(scansiona_sorgenti(sorgenti, {}, dati, zone_caso).file), attesi)
        << "sorgenti " << testing::PrintToString(c.radici);
    records::Impostazioni computer{{}, true, p("Ordinati"), true, true};
    EXPECT_EQ(percorsi(scansiona_sorgenti(computer, radici, dati, zone_caso).file), attesi)
        << "computer " << testing::PrintToString(c.radici);
    auto indice = ricostruisci_indice(dati, radici, zone_caso);
    ASSERT_TRUE(indice);
    EXPECT_EQ(percorsi(indice->records()), attesi) << "indice " << testing::PrintToString(c.radici);
    EXPECT_EQ(percorsi(carica_indice(dati).records()), attesi);
  }
}

// Sources that overlap list the files of the overlap twice, as they always have: here through
// the drive's own folder and its exempted parent below the tree.
TEST_F(CartelleEsenti, SorgentiSovrappostiComeSempre) {
  records::Impostazioni imp{{p("run/media/u"), p("run")}, false, p("Ordinati"), true, true};
  EXPECT_EQ(percorsi(scansiona_sorgenti(imp, {}, dati, zone(ESENTI)).file),
            assoluti({"run/media/u/USB/foto.jpg", "run/media/u/USB/foto.jpg"}));
}

// The destination and the data folder stay out of an exempted folder's walk, and one that
// holds the exempted folder leaves it unwalked. (The order inside one walk is the file
// system's, and is not what this test looks at.)
TEST_F(CartelleEsenti, DestinazioneFuoriAncheDalleCartelleEsenti) {
  t.scrivi("var/home/u/Ordinati/gia.pdf", "x");
  t.scrivi("var/home/u/dati/diario.pdf", "x");
  struct Caso {
    const char* destinazione;
    Relativi attesi;
  };
  const Caso casi[] = {
      {"var/home/u/Ordinati",
       {"home/v/g.pdf", "run/media/u/USB/foto.jpg", "var/home/u/Documenti/b.pdf"}},
      {"run/media", {"home/v/g.pdf", "var/home/u/Documenti/b.pdf", "var/home/u/Ordinati/gia.pdf"}},
      {"var/home", {"home/v/g.pdf", "run/media/u/USB/foto.jpg"}},
  };
  for (const auto& c : casi) {
    records::Impostazioni imp{{p("")}, false, p(c.destinazione), true, true};
    EXPECT_EQ(in_ordine(scansiona_sorgenti(imp, {}, t / "var/home/u/dati", zone(ESENTI)).file),
              assoluti(c.attesi))
        << c.destinazione;
  }
}

// An exempted folder reached through a link, or missing, is not walked: the walk from the root
// would not have entered it, and a missing one says nothing.
TEST_F(CartelleEsenti, CollegamentiEAssentiNonSonoPercorsi) {
  t.scrivi("altrove/z.pdf", "x");
  stdfs::create_directory_symlink(t / "altrove", t / "var/home/w");
  stdfs::create_directory_symlink(t / "var/home", t / "var/casa");
  const Relativi esenti = {"var/home/w", "var/casa/u", "run/media/manca"};
  testing::internal::CaptureStderr();
  auto indice = ricostruisci_indice(dati, {p("")}, zone(esenti));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(indice);
  EXPECT_EQ(in_ordine(indice->records()), assoluti({"altrove/z.pdf", "home/v/g.pdf"}));
}

// With trees deeper than the system's, the walk still tests an entry by its name alone only
// where that gives what the whole path gives.
TEST(FiltroVociZone, IlTestPerNomeConAlberiProfondi) {
  const sistema::ZoneProtette zone({"/f/run", "/f/var/lib/x"}, {"/f/run/media"});
  const auto f = FiltroVoci::dei_luoghi({std::string(NESSUNA_ESCLUSIONE)}, zone);
  int per_nome = 0;
  for (const char* c : {"/f", "/f/var", "/f/var/lib", "/f/run/media", "/f/run/media/u",
                        "/f/var/lib/y", "/g/h/i/j"}) {
    if (f.scarta(c) || !f.figli_per_nome(c)) continue;
    ++per_nome;
    for (const char* n : {"run", "var", "lib", "x", "media", ".x", "a.pdf"}) {
      EXPECT_EQ(f.scarta_nome(n), f.scarta(std::string(c) + "/" + n)) << c << "/" << n;
    }
  }
  EXPECT_EQ(per_nome, 3);  // those of the deepest tree's five components or more
}

// Below "/" the walk passes over /tmp, and so over any exempted folder there.
TEST_F(CartelleEsenti, RadiciEsentiSaltanoTmpSottoLaRadice) {
  auto filtro = FiltroVoci::dei_luoghi({std::string(NESSUNA_ESCLUSIONE)}, zone(ESENTI));
  EXPECT_EQ(radici_esenti({p("")}, filtro), assoluti(ESENTI));
  EXPECT_TRUE(radici_esenti({"/"}, filtro).empty());
  EXPECT_TRUE(radici_esenti({"/", p("var/lib")}, filtro).empty());
}

}  // namespace
}  // namespace velmasta::search
