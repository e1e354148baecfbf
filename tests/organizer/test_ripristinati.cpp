/*
 * Checks that pota_ripristinati keeps only the recorded files whose size and modification time
 * still match what rileva_ripristinato saw, dropping grown, retouched and deleted ones. It also
 * checks that e_ripristinato matches only when path, size and time all agree, and that an absent
 * time never matches.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "organizer/ripristinati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;

TEST(Ripristinati, PotaturaTieneSoloIFileNonToccati) {
  prova::CartellaProva t;
  for (const char* nome : {"fermo", "cresciuto", "toccato", "sparito"}) t.scrivi(nome, "abc");
  std::vector<FileRipristinato> voci;
  for (const char* nome : {"fermo", "cresciuto", "toccato", "sparito"}) {
    voci.push_back(*rileva_ripristinato((t / nome).string()));
  }
  // Appending one byte takes the size from 3 to 4 while the time may stay the same, so the size
  // check alone must drop it.
  t.scrivi("cresciuto", "abcd");
  stdfs::last_write_time(t / "toccato",
                         stdfs::last_write_time(t / "toccato") + std::chrono::hours(1));
  stdfs::remove(t / "sparito");
  EXPECT_EQ(pota_ripristinati(voci), std::vector<FileRipristinato>{voci[0]});

  EXPECT_TRUE(e_ripristinato(voci, voci[0].path, 3, voci[0].modified));
  EXPECT_FALSE(e_ripristinato(voci, voci[0].path, 4, voci[0].modified));
  EXPECT_FALSE(e_ripristinato(voci, voci[0].path, 3, std::nullopt));
  EXPECT_FALSE(e_ripristinato(voci, (t / "altro").string(), 3, voci[0].modified));
}

}  // namespace
}  // namespace velmasta::organizer
