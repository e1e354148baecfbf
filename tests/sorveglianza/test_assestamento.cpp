/*
 * Drives the watcher's settling rules by hand: a map of signatures plays the disk, and each test
 * calls registra_evento and controlla_in_sospeso directly, with instants given as offsets from T0.
 * The fixture's helpers take the state's mutex before each call. A creation puts a path into the
 * pending table, and a tick answers Niente, InAttesa or GiroDovuto. The free functions for
 * temporary names, folder containment, tick length and reading a real file's signature are then
 * checked case by case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "sorveglianza/assestamento.hpp"
#include "sorveglianza/sorveglianza.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::sorveglianza {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Every instant in these tests is an offset from T0.
const Istante T0 = Istante{} + 1h;

// A file system of signatures only: what a path "holds" now.
class Assestamento : public ::testing::Test {
 protected:
  // Size and modification time both follow dimensione, with the time set to the epoch plus
  // dimensione seconds. Calling again with a new size gives a different signature, and calling
  // with the same size gives an identical one.
  void crea(const stdfs::path& p, std::uint64_t dimensione = 10) {
    firme[p] = FirmaFile{dimensione, stdfs::file_time_type{} + std::chrono::seconds(dimensione)};
  }
  // Registers at T0 + quando while holding the state's mutex, as tick does too.
  void evento(const stdfs::path& p, Durata quando, TipoEvento tipo = TipoEvento::Creato) {
    std::lock_guard blocco(stato.mutex);
    registra_evento(stato, p, T0 + quando, tipo, lettore);
  }
  EsitoControllo tick(Durata quando) {
    std::lock_guard blocco(stato.mutex);
    return controlla_in_sospeso(stato, T0 + quando, lettore);
  }
  bool in_sospeso(const stdfs::path& p) { return stato.in_sospeso.contains(p); }

  std::map<stdfs::path, FirmaFile> firme;
  // Answers from the map only. A path never passed to crea, or one wiped by firme.clear(), has no
  // signature, and that is how a vanished file or a folder is played here.
  LettoreFirma lettore = [this](const stdfs::path& p) -> std::optional<FirmaFile> {
    auto it = firme.find(p);
    if (it == firme.end()) return std::nullopt;
    return it->second;
  };
  // Takes the destination, a 5 s settle time per file, and 3 s. The tests below show that a pass
  // also waits until the latest registered event is 3 s old.
  StatoOsservatore stato{"/tmp/prova/Ordinati", 5s, 3s};
};

constexpr auto N = EsitoControllo::Niente;
constexpr auto A = EsitoControllo::InAttesa;
constexpr auto G = EsitoControllo::GiroDovuto;

// The file is registered at 0.3 s, so at the 5 s tick only 4.7 s have passed. The 6 s tick is the
// first with 5 s of quiet and makes the pass due. That pass empties the table and clears the
// last-event time, so the 7 s tick finds nothing.
TEST_F(Assestamento, UnFileLasciatoStareFaScattareIlGiroAlPrimoTickDopoCinqueSecondi) {
  crea("/tmp/prova/fattura.pdf");
  evento("/tmp/prova/fattura.pdf", 300ms);
  ASSERT_TRUE(in_sospeso("/tmp/prova/fattura.pdf"));
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(tick(std::chrono::seconds(s)), A) << s;
  EXPECT_EQ(tick(6s), G);
  EXPECT_TRUE(stato.in_sospeso.empty());
  EXPECT_FALSE(stato.ultimo_evento);
  EXPECT_EQ(tick(7s), N);
}

// Each tick sees a new size and restarts the file's stable time. The last change is seen at 20 s,
// so 25 s is the first tick with a full 5 s, which shows that exactly 5 s is enough.
TEST_F(Assestamento, UnFileCheContinuaACambiareAspettaCinqueSecondiDallUltimoCambiamento) {
  crea("/tmp/prova/video.mp4", 1);
  evento("/tmp/prova/video.mp4", 0s);
  for (int s = 1; s <= 20; ++s) {
    crea("/tmp/prova/video.mp4", 1 + s);
    EXPECT_EQ(tick(std::chrono::seconds(s)), A) << s;
  }
  for (int s = 21; s <= 24; ++s) EXPECT_EQ(tick(std::chrono::seconds(s)), A) << s;
  EXPECT_EQ(tick(25s), G);
}

// File a has 5 s of quiet at 5 s, but b's event at 4 s must first be 3 s old, so the pass is due
// at 7 s.
TEST_F(Assestamento, UnSecondoFileInRitardoRimandaIlGiroEPoiParteConIlPrimo) {
  crea("/tmp/prova/a.pdf");
  crea("/tmp/prova/b.pdf");
  evento("/tmp/prova/a.pdf", 0s);
  evento("/tmp/prova/b.pdf", 4s);
  EXPECT_EQ(tick(5s), A);  // a is stable, but b came only 1 s ago
  EXPECT_EQ(tick(6s), A);
  EXPECT_EQ(tick(7s), G);
  EXPECT_TRUE(stato.in_sospeso.empty());  // b, never changed, goes with the same pass
}

// The 4 s tick sees b's new size. At 5 s, a has 5 s of quiet and the last event is 5 s old, so the
// pass goes. b keeps its cambiato mark and becomes due only at 9 s, 5 s after its change.
TEST_F(Assestamento, AlGiroRestaInSospesoSoloChiStaAncoraCambiando) {
  crea("/tmp/prova/a.pdf");
  crea("/tmp/prova/b.zip", 1);
  evento("/tmp/prova/a.pdf", 0s);
  evento("/tmp/prova/b.zip", 0s);
  EXPECT_EQ(tick(1s), A);
  crea("/tmp/prova/b.zip", 2);
  EXPECT_EQ(tick(4s), A);
  EXPECT_EQ(tick(5s), G);
  EXPECT_FALSE(in_sospeso("/tmp/prova/a.pdf"));
  ASSERT_TRUE(in_sospeso("/tmp/prova/b.zip"));
  EXPECT_TRUE(stato.in_sospeso.at("/tmp/prova/b.zip").cambiato);
  EXPECT_EQ(tick(8s), A);  // 4 s since its change: the quiet time alone does not make it due
  EXPECT_EQ(tick(9s), G);
}

// Each case gets a fresh state but shares the fixture's signature map. Only a creation registers,
// and only for a path that has a signature, is outside the destination (compared without case), is
// not in a dot-named folder or AppData, and has no temporary name. A refused path also leaves the
// last-event time unset.
TEST_F(Assestamento, CioCheNonPuoEssereUnFileNuovoNonVieneRegistrato) {
  struct Caso {
    stdfs::path percorso;
    TipoEvento tipo;
    bool registrato;
  };
  const Caso casi[] = {
      {"/tmp/prova/nuovo.pdf", TipoEvento::Creato, true},
      {"/tmp/prova/nuovo.pdf", TipoEvento::Modificato, false},
      {"/tmp/prova/nuovo.pdf", TipoEvento::Rimosso, false},
      {"/tmp/prova/nuovo.pdf", TipoEvento::RinominatoDa, false},
      {"/tmp/prova/nuovo.pdf", TipoEvento::RinominatoA, false},
      {"/tmp/prova/Ordinati/Fatture/f.pdf", TipoEvento::Creato, false},
      {"/tmp/prova/ORDINATI/f.pdf", TipoEvento::Creato, false},  // the destination in another case
      {"/tmp/prova/Ordinati", TipoEvento::Creato, false},
      {"/tmp/prova/Ordinati2/f.pdf", TipoEvento::Creato, true},
      {"/tmp/prova/.cache/f.pdf", TipoEvento::Creato, false},
      {"/tmp/prova/AppData/f.pdf", TipoEvento::Creato, false},
      // On Linux a backslash is part of a name: neither protected nor under the destination.
      {"/tmp/prova/x\\AppData\\f.pdf", TipoEvento::Creato, true},
      {"/tmp/prova/Ordinati\\f.pdf", TipoEvento::Creato, true},
      {"/tmp/prova/scarico.crdownload", TipoEvento::Creato, false},
      {"/tmp/prova/~$lettera.docx", TipoEvento::Creato, false},
      {"/tmp/prova/senza_firma.pdf", TipoEvento::Creato, false},  // gone, or a folder
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.percorso.native());
    StatoOsservatore s{"/tmp/prova/Ordinati", 5s, 3s};
    // Leaves this one path without a signature.
    if (c.percorso.filename() != "senza_firma.pdf") crea(c.percorso);
    registra_evento(s, c.percorso, T0, c.tipo, lettore);
    EXPECT_EQ(s.in_sospeso.contains(c.percorso), c.registrato);
    EXPECT_EQ(s.ultimo_evento.has_value(), c.registrato);
  }
}

// The deadline is exclusive: an event 1 ns before it is dropped, and one exactly at it registers.
TEST_F(Assestamento, UnPercorsoIgnoratoTornaRegistrabileAllaScadenzaEsatta) {
  crea("/tmp/prova/rimesso.pdf");
  ignora_percorsi_fino_a(stato, {"/tmp/prova/rimesso.pdf"}, T0 + 30s);
  evento("/tmp/prova/rimesso.pdf", 30s - 1ns);
  EXPECT_FALSE(in_sospeso("/tmp/prova/rimesso.pdf"));
  evento("/tmp/prova/rimesso.pdf", 30s);
  EXPECT_TRUE(in_sospeso("/tmp/prova/rimesso.pdf"));

  // A later call replaces the deadline, even with an earlier one; a tick at it drops it.
  ignora_percorsi_fino_a(stato, {"/tmp/prova/altro.pdf"}, T0 + 90s);
  ignora_percorsi_fino_a(stato, {"/tmp/prova/altro.pdf"}, T0 + 40s);
  EXPECT_EQ(stato.ignorati.at("/tmp/prova/altro.pdf"), T0 + 40s);
  tick(40s - 1ns);
  EXPECT_TRUE(stato.ignorati.contains("/tmp/prova/altro.pdf"));
  tick(40s);
  EXPECT_FALSE(stato.ignorati.contains("/tmp/prova/altro.pdf"));
}

// When the reader finds no signature, the tick drops the path and reports Niente instead of a
// pass, and the now empty table keeps later ticks at Niente.
TEST_F(Assestamento, UnFileSparitoLasciaLaTabellaAlTickSeguente) {
  crea("/tmp/prova/effimero.txt");
  evento("/tmp/prova/effimero.txt", 0s);
  firme.clear();
  EXPECT_EQ(tick(1s), N);
  EXPECT_TRUE(stato.in_sospeso.empty());
  EXPECT_EQ(tick(10s), N);
}

// A tick before the registration instant counts as zero elapsed time, not a negative one. The pass
// is therefore due at 25 s, 5 s after the event at 20 s.
TEST_F(Assestamento, IstantiFuoriOrdineContanoComeZeroTrascorso) {
  crea("/tmp/prova/a.pdf");
  evento("/tmp/prova/a.pdf", 20s);
  EXPECT_EQ(tick(10s), A);  // a tick earlier than the registration: nothing has elapsed
  EXPECT_EQ(tick(24s), A);
  EXPECT_EQ(tick(25s), G);
}

// A second creation event replaces the pending entry outright: it takes the new signature, resets
// the stable time to 4 s and clears the change mark. The entry is then due at 9 s, not at 5 s.
TEST_F(Assestamento, RiregistrareUnPercorsoLoRiparteDaCapo) {
  crea("/tmp/prova/a.pdf");
  evento("/tmp/prova/a.pdf", 0s);
  crea("/tmp/prova/a.pdf", 99);
  evento("/tmp/prova/a.pdf", 4s);
  const auto& v = stato.in_sospeso.at("/tmp/prova/a.pdf");
  EXPECT_EQ(v.firma.dimensione, 99u);
  EXPECT_EQ(v.stabile_da, T0 + 4s);
  EXPECT_FALSE(v.cambiato);
  EXPECT_EQ(tick(8s), A);
  EXPECT_EQ(tick(9s), G);
}

// Suffixes match without regard to case, and only as the final one, so .tmpx does not count. A
// name that is only ".tmp" is not temporary while "..tmp" is, and "~$" alone counts as the
// lock-file prefix.
TEST(NomiTemporanei, DownloadEFileDiBlocco) {
  struct Caso {
    const char* percorso;
    bool temporaneo;
  };
  const Caso casi[] = {
      {"/d/film.mkv.crdownload", true},
      {"/d/FILM.CRDOWNLOAD", true},
      {"/d/a.part", true},
      {"/d/a.partial", true},
      {"/d/a.download", true},
      {"/d/a.Tmp", true},
      {"/d/~$lettera.docx", true},
      {"/d/~$", true},
      {"/d/a.pdf", false},
      {"/d/a.tmpx", false},
      {"/d/tmp", false},
      {"/d/.tmp", false},
      {"/d/..tmp", true},
      {"/d/a.", false},
      {"/", false},
      {"", false},
  };
  for (const auto& c : casi) EXPECT_EQ(is_file_temporaneo(c.percorso), c.temporaneo) << c.percorso;
}

// Paths are compared by component after dropping empty and "." ones, and case is ignored beyond
// ASCII too. A relative path is never under an absolute root, and "/a/bc" is not under "/a/b" even
// though its text starts with it.
TEST(SottoCartella, ComponentePerComponenteSenzaBadareAlleMaiuscole) {
  struct Caso {
    const char* percorso;
    const char* radice;
    bool sotto;
  };
  const Caso casi[] = {
      {"/a/b/c.pdf", "/a/b", true},
      {"/a/b", "/a/b", true},
      {"/A/B/c", "/a/b", true},
      {"/a/bc/d", "/a/b", false},
      {"/a", "/a/b", false},
      {"/a//b/./c", "/a/b/", true},
      {"a/b", "/a/b", false},
      {"/a/b", "", true},  // a root without components holds every path
      {"/Città/È/x", "/città/è", true},
      // On Linux a backslash is part of a name.
      {"/a/b\\c", "/a/b", false},
      {"/a/b\\c/d", "/a/b\\c", true},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(is_sotto_cartella(c.percorso, c.radice), c.sotto) << c.percorso << " " << c.radice;
  }
}

// The tick is a third of the quiet time, cut to whole milliseconds and held between 50 ms and 1 s.
// For example, 2999 ms gives 999.67, so 999 ms; 299999 us gives 99.99967 ms, so 99 ms; 10 s gives
// 3.33 s, capped to 1 s; 60 ms gives 20 ms, raised to 50 ms.
TEST(Tick, UnTerzoDellAttesaDiQuieteFraCinquantaMillisecondiEUnSecondo) {
  struct Caso {
    Durata quiete;
    Durata tick;
  };
  const Caso casi[] = {{3s, 1000ms}, {60ms, 50ms},     {1500ms, 500ms}, {10s, 1000ms},
                       {0s, 50ms},   {299999us, 99ms}, {151ms, 50ms},   {2999ms, 999ms}};
  for (const auto& c : casi) EXPECT_EQ(calcola_tick(c.quiete), c.tick) << c.quiete.count();
}

// Only a regular file reached without following a link has a signature, and "dodici byte!" is
// exactly 12 bytes.
TEST(FirmaFile, UnFileRegolareSiUnCollegamentoOUnaCartellaNo) {
  prova::CartellaProva t;
  auto file = t.scrivi("a.txt", "dodici byte!");
  stdfs::create_symlink(file, t / "collegamento");
  stdfs::create_directory(t / "cartella");

  auto firma = leggi_firma_file(file);
  ASSERT_TRUE(firma);
  EXPECT_EQ(firma->dimensione, 12u);
  EXPECT_EQ(firma->modificato, stdfs::last_write_time(file));
  EXPECT_FALSE(leggi_firma_file(t / "collegamento"));
  EXPECT_FALSE(leggi_firma_file(t / "cartella"));
  EXPECT_FALSE(leggi_firma_file(t / "manca"));

  // A write within the same second still changes the signature (nanoseconds count).
  auto dopo = firma->modificato + 1ns;
  stdfs::last_write_time(file, dopo);
  EXPECT_EQ(leggi_firma_file(file)->modificato, dopo);
}

}  // namespace
}  // namespace velmasta::sorveglianza
