#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "altro_volume.hpp"
#include "organizer/spostamento_file.hpp"
#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using fs::Chiamata;
using fs::Posto;
using prova::leggi;

TEST(NomeNumerato, NumeroPrimaDellUltimaEstensione) {
  struct Caso {
    const char* nome;
    std::uint64_t n;
    const char* atteso;
  };
  for (const Caso& c :
       {Caso{"fattura.pdf", 2, "fattura (2).pdf"}, Caso{"fattura.pdf", 10, "fattura (10).pdf"},
        Caso{"archivio.tar.gz", 2, "archivio.tar (2).gz"}, Caso{"LEGGIMI", 2, "LEGGIMI (2)"},
        Caso{".profile", 2, ".profile (2)"}, Caso{".profile.bak", 3, ".profile (3).bak"},
        Caso{"punto.", 2, "punto (2)."}}) {
    EXPECT_EQ(nome_numerato(c.nome, c.n), c.atteso) << c.nome;
  }
}

struct Spostamento {
  prova::CartellaProva t;
  stdfs::path da = t.scrivi("sorgente/nota.txt", "contenuto");
  stdfs::path copia = t / "dati" / "run-1-0.copia";
};

TEST(SpostaFile, CreaLeCartelleMancantiESposta) {
  Spostamento s;
  fs::OperazioniFinte ops;
  auto a = s.t / "dest" / "a" / "b" / "nota.txt";
  ASSERT_EQ(*sposta_file(s.da, a, s.copia, ops), Posto::Fatto);
  EXPECT_EQ(leggi(a), "contenuto");
  EXPECT_FALSE(stdfs::exists(s.da));
  EXPECT_EQ(ops.chiamate(Chiamata::Crea), 0);
}

TEST(SpostaFile, NonSostituisceMai) {
  Spostamento s;
  auto a = s.t.scrivi("dest/nota.txt", "altro");
  EXPECT_EQ(*sposta_file(s.da, a, s.copia, fs::operazioni_di_sistema()), Posto::Occupato);
  EXPECT_EQ(leggi(a), "altro");
  EXPECT_EQ(leggi(s.da), "contenuto");
}

TEST(SpostaFile, CartellaImpossibileDaIlTestoDelFileSystem) {
  Spostamento s;
  s.t.scrivi("dest/a", "un file dove andrebbe una cartella");
  auto r = sposta_file(s.da, s.t / "dest" / "a" / "nota.txt", s.copia, fs::operazioni_di_sistema());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(EEXIST));
  EXPECT_EQ(leggi(s.da), "contenuto");
}

TEST(SpostaFile, SoloUnAltroVolumeFaCopiare) {
  Spostamento s;
  fs::OperazioniFinte ops;
  ops.fallisci(Chiamata::Rinomina, EIO);
  auto r = sposta_file(s.da, s.t / "dest" / "nota.txt", s.copia, ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(EIO));
  EXPECT_EQ(ops.chiamate(Chiamata::Crea), 0);
  EXPECT_EQ(leggi(s.da), "contenuto");

  ops.fallisci(Chiamata::Rinomina, EXDEV);
  ASSERT_EQ(*sposta_file(s.da, s.t / "dest" / "nota.txt", s.copia, ops), Posto::Fatto);
  EXPECT_EQ(ops.chiamate(Chiamata::Crea), 1);
  EXPECT_EQ(leggi(s.t / "dest" / "nota.txt"), "contenuto");
  EXPECT_FALSE(stdfs::exists(s.da));
}

TEST(SpostaFile, VeroAltroVolumeTieneContenutoETempo) {
  prova::CartellaAltroVolume altro;
  if (altro.radice().empty()) GTEST_SKIP() << "no second file system";
  Spostamento s;
  stdfs::last_write_time(s.da, stdfs::last_write_time(s.da) - std::chrono::hours(24 * 400));
  auto tempo = stdfs::last_write_time(s.da);
  auto a = altro.radice() / "Documenti" / "nota.txt";
  ASSERT_EQ(*sposta_file(s.da, a, s.copia, fs::operazioni_di_sistema()), Posto::Fatto);
  EXPECT_EQ(leggi(a), "contenuto");
  EXPECT_EQ(stdfs::last_write_time(a), tempo);
  EXPECT_FALSE(stdfs::exists(s.da));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(a.parent_path()), {}), 1);
  EXPECT_FALSE(stdfs::exists(s.copia));
  // And back again, as undo does.
  ASSERT_EQ(*sposta_file(a, s.da, s.copia, fs::operazioni_di_sistema()), Posto::Fatto);
  EXPECT_EQ(leggi(s.da), "contenuto");
  EXPECT_EQ(stdfs::last_write_time(s.da), tempo);
}

}  // namespace
}  // namespace velmasta::organizer
