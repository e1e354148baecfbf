#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "organizer/file_in_uso.hpp"
#include "platform/operazioni_finte.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using std::chrono::system_clock;

constexpr std::int64_t ORA = 1'700'000'000;
constexpr std::int64_t NS = 1'000'000'000;

timespec tempo(std::int64_t ns_da_ora) {
  std::int64_t ns = ORA * NS + ns_da_ora;
  return {static_cast<time_t>(ns / NS), static_cast<long>(ns % NS)};
}

TEST(FileInUso, ScrittoOCambiatoMenoDellAttesaPrimaDiAdesso) {
  struct Caso {
    const char* caso;
    std::int64_t modifica;  // nanoseconds from now
    std::int64_t cambio;
    bool in_uso;
  };
  const std::int64_t vecchio = -3600 * NS;
  const Caso casi[] = {
      {"tutto vecchio", vecchio, vecchio, false},
      {"scritto adesso", 0, vecchio, true},
      {"scritto poco meno dell'attesa fa", -5 * NS + 1, vecchio, true},
      {"scritto proprio un'attesa fa", -5 * NS, vecchio, false},
      {"cambiato adesso, scritto tempo fa", vecchio, 0, true},
      {"cambiato entro l'attesa", vecchio, -4 * NS, true},
      {"scritto appena dopo adesso", 1, vecchio, false},
      {"tutto nel futuro", 3600 * NS, 3600 * NS, false},
      {"futuro ma cambiato adesso", 3600 * NS, -NS / 2, true},
  };
  const auto adesso = system_clock::time_point(std::chrono::seconds(ORA));
  for (const auto& c : casi) {
    fs::Metadati m;
    m.modifica = tempo(c.modifica);
    m.cambio = tempo(c.cambio);
    EXPECT_EQ(is_in_uso(m, adesso), c.in_uso) << c.caso;
  }
  // Times at the ends of their range are far from now, not an overflow.
  fs::Metadati estremi;
  estremi.modifica = {std::numeric_limits<time_t>::max(), 999'999'999};
  estremi.cambio = {std::numeric_limits<time_t>::min(), 0};
  EXPECT_FALSE(is_in_uso(estremi, adesso));
}

search::FileRecord record(const stdfs::path& p) {
  return {p.string(), p.filename().string(), "pdf", 1, std::nullopt};
}

// Against real files, whose change time is always now: the clock is moved instead.
TEST(FileInUso, SoloIFileLasciatiInPaceRestanoDaSpostare) {
  prova::CartellaProva t;
  auto fermo = t.scrivi("fermo.pdf", "x");
  auto blocco = t.scrivi("~$relazione.docx", "x");
  auto parziale = t.scrivi("film.mkv.part", "x");
  auto sparito = t / "sparito.pdf";
  std::vector<search::FileRecord> file = {record(fermo), record(blocco), record(parziale),
                                          record(sparito)};
  const auto adesso = system_clock::now();
  auto ora = [adesso] { return adesso; };
  auto dopo = [adesso] { return adesso + std::chrono::seconds(6); };
  fs::OperazioniFinte ops;

  EXPECT_TRUE(togli_file_in_uso(file, ora, ops).empty());
  EXPECT_EQ(togli_file_in_uso(file, dopo, ops), std::vector{record(fermo)});
  // A file whose metadata cannot be read is not judged: it waits.
  ops.fallisci(fs::Chiamata::Stato, EIO);
  EXPECT_TRUE(togli_file_in_uso(file, dopo, ops).empty());
}

// A writer that goes on while the list is gone through: the file is judged against a time read
// after its metadata, so a write made after the list began is no date in the future.
TEST(FileInUso, UnFileScrittoDopoLInizioDellElencoAspetta) {
  prova::CartellaProva t;
  auto scritto = t.scrivi("scritto.pdf", "x");
  fs::OperazioniFinte ops;
  ops.prima_di(fs::Chiamata::Stato, [&] {
    // Past the kernel's coarse clock for file times, so that the write is later than any time
    // read before this call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.scrivi("scritto.pdf", "xy");
  });
  auto orologio = [] { return system_clock::now(); };
  EXPECT_TRUE(togli_file_in_uso({record(scritto)}, orologio, ops).empty());
}

}  // namespace
}  // namespace velmasta::organizer
