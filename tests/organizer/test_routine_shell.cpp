/*
 * Tests the shell routine's helpers: cleaning a typed folder list, collecting the paths to ignore
 * during undo, turning folders into display text, expiring entries from the ignore and pending
 * tables, and writing the watch status as JSON.
 */
#include <gtest/gtest.h>

#include "organizer/routine_shell.hpp"

namespace velmasta::organizer {
namespace {

using namespace std::chrono_literals;

TEST(RoutineShell, CartelleValide) {
  // Trimming also removes a non-breaking space, blank or all-space entries are dropped, and inner
  // spaces are kept.
  EXPECT_EQ(raccogli_cartelle_valide({"  /home/u/Foto\u00A0", "", "   ", "/a b"}),
            (std::vector<std::string>{"/home/u/Foto", "/a b"}));
  EXPECT_TRUE(raccogli_cartelle_valide({}).empty());
  // Unlike the folder cleaner, this conversion keeps surrounding spaces as given.
  EXPECT_EQ(percorsi_in_testo_2({" x ", "/y"}), (std::vector<std::filesystem::path>{" x ", "/y"}));
}

TEST(RoutineShell, PercorsiDaIgnorareNellAnnullamento) {
  std::vector<records::MovimentoDiario> m(2);
  m[0].da = "/home/u/a.pdf";
  m[0].a = "/dest/a.pdf";
  m[1].da = " /home/u/b c.txt";
  // Only the origin of each move is taken, untouched, and destinations are left out.
  EXPECT_EQ(percorsi_in_testo(m),
            (std::vector<std::filesystem::path>{"/home/u/a.pdf", " /home/u/b c.txt"}));
  EXPECT_TRUE(percorsi_in_testo({}).empty());
}

TEST(RoutineShell, TestiDelleCartelle) {
  std::vector<std::filesystem::path> p = {"/home/u/Foto", std::string("/x/\xFF")};
  // A byte that is not valid UTF-8 is replaced rather than causing a failure, and the quoted list
  // shows the same replacement.
  EXPECT_EQ(cartelle_non_raggiungibili(p),
            (std::vector<std::string>{"/home/u/Foto", "/x/\xEF\xBF\xBD"}));
  EXPECT_EQ(formatta_elenco(p), (std::vector<std::string>{"«/home/u/Foto»", "«/x/\xEF\xBF\xBD»"}));
  EXPECT_TRUE(formatta_elenco({}).empty());
}

TEST(RoutineShell, ScartaEventiVecchi) {
  Istante t0{};
  TabellaIgnorati ignorati = {{"/a", t0 + 10s}, {"/b", t0 + 10s + 1ns}, {"/c", t0 + 1s}};
  // An entry stamped exactly at the cutoff is dropped, and only one strictly later, even by 1 ns,
  // survives.
  scarta_eventi_vecchi(ignorati, t0 + 10s);
  ASSERT_EQ(ignorati.size(), 1u);
  EXPECT_TRUE(ignorati.contains("/b"));
}

TEST(RoutineShell, ScartaVociScadute) {
  Istante t0 = Istante{} + 100s;
  TabellaInSospeso t = {
      {"/nuovo", {{}, t0, false}},            // never seen changing
      {"/recente", {{}, t0 - 4900ms, true}},  // changed 4.9 s ago
      {"/scaduto", {{}, t0 - 5s, true}},      // exactly 5 s ago
      {"/futuro", {{}, t0 + 1s, true}},       // later than now: zero elapsed
  };
  // With a 5 s limit, 4.9 s is kept and exactly 5 s is dropped. An entry never seen changing is
  // dropped, and a time in the future counts as zero elapsed, so it is kept.
  scarta_voci_scadute(t, t0, 5s);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_TRUE(t.contains("/recente"));
  EXPECT_TRUE(t.contains("/futuro"));
}

TEST(RoutineShell, StatoSorveglianzaReale) {
  // An absent reason is written as JSON null, not as an empty string.
  EXPECT_EQ(serializza_stato_sorveglianza_reale({true, std::nullopt}),
            R"({"attiva":true,"motivo":null})");
  EXPECT_EQ(serializza_stato_sorveglianza_reale({false, "Non trovo «/x»."}),
            R"({"attiva":false,"motivo":"Non trovo «/x»."})");
}

}  // namespace
}  // namespace velmasta::organizer
