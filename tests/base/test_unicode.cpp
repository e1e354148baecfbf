#include <gtest/gtest.h>

#include "base/unicode.hpp"

namespace velmasta::unicode {
namespace {

TEST(Unicode, MinuscoloCompleto) {
  EXPECT_EQ(minuscolo("Documenti ÀÉÌ"), "documenti àéì");
  EXPECT_EQ(minuscolo("İ"), "i\xCC\x87");  // full mapping: i + combining dot
  EXPECT_EQ(minuscolo("ΟΔΟΣ"), "οδος");     // final sigma
  EXPECT_EQ(minuscolo("PROGRAM FILES (X86)"), "program files (x86)");
}

TEST(Unicode, RifilaGliSpaziUnicode) {
  EXPECT_EQ(rifila("  \t\u00A0D:\\Ordinati\u2003\n"), "D:\\Ordinati");
  EXPECT_EQ(rifila("\u3000"), "");
  EXPECT_EQ(rifila("a b"), "a b");
  EXPECT_EQ(rifila_inizio("  x "), "x ");
  EXPECT_EQ(rifila_fine("  x "), "  x");
}

TEST(Unicode, DaByteLossy) {
  EXPECT_EQ(da_byte_lossy("ok"), "ok");
  EXPECT_EQ(da_byte_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(da_byte_lossy("Attivit\xC3"), "Attivit\xEF\xBF\xBD");
  EXPECT_EQ(da_byte_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // one maximal subpart, one U+FFFD
  EXPECT_FALSE(utf8_valido("\xED\xA0\x80"));            // surrogate
  EXPECT_TRUE(utf8_valido("Attività"));
}

TEST(Unicode, TaglioAConfine) {
  std::string s(4095, 'a');
  s += "é";
  EXPECT_EQ(taglio_a_confine(s, 4096), 4095u);
  EXPECT_EQ(taglio_a_confine("abc", 4096), 3u);
}

}  // namespace
}  // namespace velmasta::unicode
