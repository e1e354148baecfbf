/*
 * Checks that leggi_versione accepts only well-formed major.minor.patch texts, with optional
 * pre-release and build parts. It also checks that confronta orders parsed values by
 * semantic-versioning precedence and ignores build metadata. Every test asserts that parsing
 * succeeded before it compares anything.
 */
#include <gtest/gtest.h>

#include "aggiornamento/versione.hpp"

namespace velmasta::aggiornamento {
namespace {

TEST(Versione, PrecedenceFollowsSemanticVersioning) {
  // Each pair is in ascending order.
  const std::pair<const char*, const char*> casi[] = {
      {"1.0.6", "1.0.7"},
      {"1.0.9", "1.0.10"},
      {"1.9.0", "1.10.0"},
      {"1.0.7", "2.0.0"},
      {"1.0.7-alpha", "1.0.7"},
      {"1.0.7-alpha", "1.0.7-alpha.1"},
      {"1.0.7-alpha.1", "1.0.7-alpha.beta"},
      {"1.0.7-alpha.beta", "1.0.7-beta"},
      {"1.0.7-beta.2", "1.0.7-beta.11"},
      {"1.0.7-rc.1", "1.0.7"},
      {"1.0.6", "1.0.7-rc.1"},
      {"9.0.0", "18446744073709551615.0.0"},
  };
  // Both directions are checked, so a comparison that gave the same sign or zero for either order
  // fails. For example, 1.0.9 before 1.0.10 proves that fields compare as numbers, not as text.
  for (const auto& [minore, maggiore] : casi) {
    auto a = leggi_versione(minore);
    auto b = leggi_versione(maggiore);
    ASSERT_TRUE(a && b) << minore << " " << maggiore;
    EXPECT_TRUE(confronta(*a, *b) < 0) << minore << " < " << maggiore;
    EXPECT_TRUE(confronta(*b, *a) > 0) << maggiore << " > " << minore;
  }
}

TEST(Versione, BuildMetadataDoesNotCount) {
  auto a = leggi_versione("1.0.7+build.5");
  auto b = leggi_versione("1.0.7");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(confronta(*a, *b) == 0);
}

TEST(Versione, TextsThatAreNotVersionsAreRefused) {
  // Refused forms include missing or extra fields, leading zeros in numeric fields or numeric
  // pre-release identifiers, empty identifiers or build parts, surrounding spaces, and a major
  // field one past the largest 64-bit unsigned value.
  for (const char* testo : {"", "1", "1.0", "1.0.7.1", "v1.0.7", "01.0.7", "1.00.7", "1.0.-7",
                            "1.0.7-", "1.0.7-01", "1.0.7-a..b", "1.0.7+", "1.0.7+a_b", " 1.0.7",
                            "1.0.7 ", "18446744073709551616.0.0", "1.0.x"}) {
    EXPECT_FALSE(leggi_versione(testo)) << testo;
  }
}

}  // namespace
}  // namespace velmasta::aggiornamento
