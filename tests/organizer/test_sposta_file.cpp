#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "altro_volume.hpp"
#include "in_volo_prova.hpp"
#include "organizer/spostamento_file.hpp"
#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/recupero.hpp"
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
    EXPECT_EQ(fs::nome_numerato(c.nome, c.n), c.atteso) << c.nome;
  }
}

struct Spostamento {
  prova::CartellaProva t;
  stdfs::path da = t.scrivi("sorgente/nota.txt", "contenuto");
  prova::InVoloProva in_volo;
  VoloInCorso volo{in_volo, records::Verso::Esecuzione, "run-1-0"};

  // As the mover and undo call it: the target's folder made and both folders open.
  Esito<Posto> sposta(const stdfs::path& da_qui, const stdfs::path& a, fs::OperazioniFile& ops) {
    auto& sistema = fs::operazioni_di_sistema();
    auto m = sistema.stato(da_qui, false);
    EXPECT_TRUE(m);
    stdfs::create_directories(a.parent_path());
    fs::DescrittoreAperto cartella_da(sistema, *sistema.apri_cartella(da_qui.parent_path()));
    fs::DescrittoreAperto cartella_a(sistema, *sistema.apri_cartella(a.parent_path()));
    return sposta_file({da_qui, *m, a, false, cartella_da.get(), cartella_a.get()}, volo, ops);
  }
};

// The move acts inside the open folders: a folder on the way renamed since they were opened
// takes the file with it, and nothing is looked up by path again.
TEST(SpostaFile, SpostaTraLeCartelleAperte) {
  Spostamento s;
  fs::OperazioniFinte ops;
  auto a = s.t / "dest" / "a" / "b" / "nota.txt";
  stdfs::create_directories(a.parent_path());
  ops.prima_di(Chiamata::Rinomina, [&] { stdfs::rename(s.t / "dest" / "a", s.t / "spostata"); });
  ASSERT_EQ(*s.sposta(s.da, a, ops), Posto::Fatto);
  EXPECT_EQ(leggi(s.t / "spostata" / "b" / "nota.txt"), "contenuto");
  EXPECT_FALSE(stdfs::exists(s.da));
  EXPECT_EQ(ops.chiamate(Chiamata::Crea), 0);
}

TEST(SpostaFile, NonSostituisceMai) {
  Spostamento s;
  auto a = s.t.scrivi("dest/nota.txt", "altro");
  EXPECT_EQ(*s.sposta(s.da, a, fs::operazioni_di_sistema()), Posto::Occupato);
  EXPECT_EQ(leggi(a), "altro");
  EXPECT_EQ(leggi(s.da), "contenuto");
}

// The folders are the caller's to make: by path, a missing one is the file system's answer.
TEST(SpostaFile, NonCreaCartelle) {
  Spostamento s;
  auto m = fs::operazioni_di_sistema().stato(s.da, false);
  ASSERT_TRUE(m);
  auto r = sposta_file({s.da, *m, s.t / "dest" / "a" / "nota.txt", false}, s.volo,
                       fs::operazioni_di_sistema());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(ENOENT));
  EXPECT_EQ(leggi(s.da), "contenuto");
  EXPECT_FALSE(stdfs::exists(s.t / "dest"));
}

TEST(SpostaFile, SoloUnAltroVolumeFaCopiare) {
  Spostamento s;
  fs::OperazioniFinte ops;
  ops.fallisci(Chiamata::Rinomina, EIO);
  auto r = s.sposta(s.da, s.t / "dest" / "nota.txt", ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(EIO));
  EXPECT_EQ(ops.chiamate(Chiamata::Crea), 0);
  EXPECT_EQ(leggi(s.da), "contenuto");

  ops.fallisci(Chiamata::Rinomina, EXDEV);
  ASSERT_EQ(*s.sposta(s.da, s.t / "dest" / "nota.txt", ops), Posto::Fatto);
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
  ASSERT_EQ(*s.sposta(s.da, a, fs::operazioni_di_sistema()), Posto::Fatto);
  EXPECT_EQ(leggi(a), "contenuto");
  EXPECT_EQ(stdfs::last_write_time(a), tempo);
  EXPECT_FALSE(stdfs::exists(s.da));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(a.parent_path()), {}), 1);
  // And back again, as undo does.
  ASSERT_EQ(*s.sposta(a, s.da, fs::operazioni_di_sistema()), Posto::Fatto);
  EXPECT_EQ(leggi(s.da), "contenuto");
  EXPECT_EQ(stdfs::last_write_time(s.da), tempo);
}

// What the next start needs is written before the move starts: the origin with its size, time
// and identity, the exact target, the name a copy would take; a copy adds its own identity
// before it takes the target's name.
TEST(SpostaFile, IlFileInVoloPrimaDiOgniPasso) {
  Spostamento s;
  struct stat st {};
  ASSERT_EQ(::stat(s.da.c_str(), &st), 0);
  fs::OperazioniFinte ops;
  std::size_t righe_alla_rinomina = 0;
  ops.prima_di(Chiamata::Rinomina, [&] { righe_alla_rinomina = s.in_volo.righe.size(); });
  auto a = s.t / "dest" / "nota.txt";
  ASSERT_EQ(*s.sposta(s.da, a, ops), Posto::Fatto);
  EXPECT_EQ(righe_alla_rinomina, 1u);
  ASSERT_EQ(s.in_volo.righe.size(), 1u);
  const auto& f = s.in_volo.righe[0];
  EXPECT_EQ(f.verso, records::Verso::Esecuzione);
  EXPECT_EQ(f.origine, s.da.string());
  EXPECT_EQ(f.bersaglio, a.string());
  EXPECT_EQ(f.dimensione, 9u);
  EXPECT_EQ(f.modifica_s, st.st_mtim.tv_sec);
  EXPECT_EQ(f.modifica_ns, st.st_mtim.tv_nsec);
  EXPECT_EQ(f.identita, records::identita_di(*fs::operazioni_di_sistema().stato(a, false)));
  EXPECT_EQ(stdfs::path(f.provvisorio).parent_path(), a.parent_path());
  EXPECT_FALSE(f.copia);

  // Across volumes: the same line, then the copy's identity, before the copy takes the name.
  Spostamento c;
  fs::OperazioniFinte altro;
  altro.fallisci(Chiamata::Rinomina, EXDEV);
  std::size_t righe_prima_della_seconda = 0;
  altro.prima_di(
      Chiamata::Rinomina, [&] { righe_prima_della_seconda = c.in_volo.righe.size(); }, 2);
  auto b = c.t / "dest" / "nota.txt";
  ASSERT_EQ(*c.sposta(c.da, b, altro), Posto::Fatto);
  EXPECT_EQ(righe_prima_della_seconda, 2u);
  ASSERT_EQ(c.in_volo.righe.size(), 2u);
  ASSERT_TRUE(c.in_volo.righe[1].copia);
  EXPECT_EQ(*c.in_volo.righe[1].copia,
            records::identita_di(*fs::operazioni_di_sistema().stato(b, false)));
  EXPECT_EQ(c.in_volo.righe[1].provvisorio, c.in_volo.righe[0].provvisorio);
}

// A file that changed between the reading before the move and the copy: the record names the
// version copied once the copy is whole, so that a start after a crash, with the original
// gone, still knows the copy at the target as the moved file.
TEST(SpostaFile, IlFileInVoloNominaLaVersioneCopiata) {
  Spostamento s;
  fs::OperazioniFinte ops;
  ops.fallisci(Chiamata::Rinomina, EXDEV);
  ops.prima_di(Chiamata::Apri, [&] { std::ofstream(s.da, std::ios::app) << " in più"; });
  auto a = s.t / "dest" / "nota.txt";
  ASSERT_EQ(*s.sposta(s.da, a, ops), Posto::Fatto);
  EXPECT_EQ(leggi(a), "contenuto in più");
  ASSERT_EQ(s.in_volo.righe.size(), 2u);
  EXPECT_EQ(s.in_volo.righe[0].dimensione, 9u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  const auto& copiata = s.in_volo.righe[1];
  EXPECT_EQ(copiata.dimensione, std::string("contenuto in più").size());
  EXPECT_EQ(copiata.modifica_s, st.st_mtim.tv_sec);
  EXPECT_EQ(copiata.modifica_ns, st.st_mtim.tv_nsec);
  EXPECT_EQ(records::sistema_in_volo(copiata).mossa,
            (records::MovimentoDiario{s.da.string(), a.string(), false}));
  EXPECT_EQ(leggi(a), "contenuto in più");
}

// A move that the next start could not settle is not made.
TEST(SpostaFile, SenzaFileInVoloNonSiSposta) {
  Spostamento s;
  s.in_volo.rifiuta = fs::errore_os(ENOSPC);
  auto r = s.sposta(s.da, s.t / "dest" / "nota.txt", fs::operazioni_di_sistema());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::errore_os(ENOSPC));
  EXPECT_EQ(leggi(s.da), "contenuto");
  EXPECT_FALSE(stdfs::exists(s.t / "dest" / "nota.txt"));
}

}  // namespace
}  // namespace velmasta::organizer
