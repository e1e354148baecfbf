/*
 * Checks the UTF-8 helpers: full Unicode lowercasing, trimming and splitting on Unicode white
 * space, lossy decoding to U+FFFD, validity checking, and cutting at a character boundary. The
 * longest test compares minuscolo with ICU's u_strToLower for every code point, so ICU is the
 * reference for the fast mapping.
 */
#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "base/unicode.hpp"

namespace velmasta::unicode {
namespace {

TEST(Unicode, MinuscoloCompleto) {
  EXPECT_EQ(minuscolo("Documenti ÀÉÌ"), "documenti àéì");
  EXPECT_EQ(minuscolo("İ"), "i\xCC\x87");  // full mapping: i + combining dot
  EXPECT_EQ(minuscolo("ΟΔΟΣ"), "οδος");    // final sigma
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
  EXPECT_EQ(da_byte_lossy("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(da_byte_lossy("Attivit\xC3"), "Attivit\xEF\xBF\xBD");
  EXPECT_EQ(da_byte_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // one maximal subpart, one U+FFFD
  EXPECT_FALSE(utf8_valido("\xED\xA0\x80"));             // surrogate
  EXPECT_TRUE(utf8_valido("Attività"));
}

TEST(Unicode, TaglioAConfine) {
  // A run of 4095 bytes is followed by the two-byte é. A cut at 4096 would split é, so the
  // boundary falls back to 4095.
  std::string s(4095, 'a');
  s += "é";
  EXPECT_EQ(taglio_a_confine(s, 4096), 4095u);
  EXPECT_EQ(taglio_a_confine("abc", 4096), 3u);
}

TEST(Unicode, DividiASpazi) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(dividi_a_spazi("  Mare\u00A02023\t\u3000foto  "), (V{"Mare", "2023", "foto"}));
  EXPECT_EQ(dividi_a_spazi("a\u2028b\nc"), (V{"a", "b", "c"}));
  // U+0085 counts as white space, so this text yields no pieces.
  EXPECT_EQ(dividi_a_spazi(" \u0085 "), V{});
  EXPECT_EQ(dividi_a_spazi("città"), V{"città"});
}

// The fast mapping must be ICU's full mapping for every character, between cased letters.
TEST(Unicode, MinuscoloComeIcuPerOgniCarattere) {
  // Converts ICU's UTF-16 lowercase result to UTF-8 for comparison. Three units per input unit,
  // plus slack, leaves room for mappings that grow.
  auto icu = [](const std::u16string& s) {
    std::u16string out(s.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(),
                             static_cast<int32_t>(s.size()), "", &err);
    out.resize(static_cast<std::size_t>(n));
    std::string utf8;
    for (std::size_t i = 0; i < out.size();) {
      UChar32 c;
      U16_NEXT(out.data(), i, out.size(), c);
      char buf[4];
      int32_t k = 0;
      U8_APPEND_UNSAFE(buf, k, c);
      utf8.append(buf, static_cast<std::size_t>(k));
    }
    return utf8;
  };
  int diversi = 0;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Each code point sits between A and B, so context rules such as final sigma see cased letters
    // on both sides. Surrogates are skipped because they are not characters.
    std::u16string s16 = u"A";
    if (c > 0xFFFF) {
      s16 += static_cast<char16_t>(U16_LEAD(c));
      s16 += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      s16 += static_cast<char16_t>(c);
    }
    s16 += u"B";
    std::string s8 = "A";
    char buf[4];
    int32_t k = 0;
    U8_APPEND_UNSAFE(buf, k, c);
    s8.append(buf, static_cast<std::size_t>(k));
    s8 += "B";
    // Only the first nine differences are reported, while diversi still counts them all.
    if (minuscolo(s8) != icu(s16) && ++diversi < 10) ADD_FAILURE() << "U+" << std::hex << c;
  }
  EXPECT_EQ(diversi, 0);
  EXPECT_EQ(minuscolo("ΟΔΟΣ ΣΑ"), "οδος σα");
  EXPECT_EQ(minuscolo("İSTANBUL"), "i\u0307stanbul");
  EXPECT_EQ(minuscolo("CAFÉ\xff"), "café\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmasta::unicode
