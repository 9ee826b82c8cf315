#include "common/text.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace zov::text;

namespace {

TEST(Text, RepairsIllFormedUtf8WithReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // The number of replacements depends on how far a sequence could still have become valid. E2 82
  // is a good start that lacks its last byte, so it gives one. A0 may not follow ED, so all three
  // bytes of ED A0 80 are broken on their own and give three.
  const Case cases[] = {
      {"plain", "plain"},
      {"한글", "한글"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},                    // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},        // encoded surrogate
      {"\xE2\x82", fffd},                          // truncated sequence is one maximal subpart
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
  }
}

TEST(Text, Utf16RoundTripAndUnpairedSurrogates) {
  const std::string s = "C:\\사용자\\😀.txt";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(s)), s);
  // The emoji lies above U+FFFF and needs a surrogate pair, so one character makes two units.
  EXPECT_EQ(utf8_to_utf16("😀").size(), 2u);
  // The high surrogate is followed by a letter and the low one has no high before it, so neither
  // forms a pair and each is replaced alone.
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(utf16_to_utf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Text, TrimAndCase) {
  EXPECT_EQ(trim("  \t x y \n"), "x y");
  EXPECT_EQ(trim("\xE3\x80\x80" "09:00\xC2\xA0"), "09:00");  // ideographic space, no-break space
  EXPECT_EQ(trim("   "), "");
  // The ASCII variant removes the trailing space but keeps the no-break space that trim would
  // drop.
  EXPECT_EQ(trim_ascii("\xC2\xA0x "), "\xC2\xA0x");
  EXPECT_EQ(ascii_lower("Explorer.EXE"), "explorer.exe");
  EXPECT_TRUE(iequals_ascii("CPU", "cpu"));
  EXPECT_FALSE(iequals_ascii("cpu ", "cpu"));
  EXPECT_EQ(unicode_lower("ÉCOLE Ωmega ПРИВЕТ"), "école ωmega привет");
}

TEST(Text, FullLowerCasing) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"İstanbul", "i\u0307stanbul"},                 // full mapping: i + combining dot above
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},                    // final sigma at each word end
      {"Σ", "σ"},                                      // alone: no letter before it
      {"ΣΑ", "σα"},                                    // word start
      {"ẞ ǅ Ꭰ", "ß ǆ ꭰ"},                              // Latin Extended, titlecase digraph, Cherokee
      {"Ա Ⴀ Ａ", "ա ⴀ ａ"},                            // Armenian, Georgian, fullwidth
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},    // Deseret, outside the BMP
      {"ABC\xFF", "abc\xEF\xBF\xBD"},                 // ill-formed byte repaired
      {"한글 123", "한글 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

TEST(Text, DecimalDigitsOfEveryScript) {
  for (char32_t d : {U'0', U'9', U'\u0663', U'\u06F5', U'\u0967', U'\u0E51', U'\uFF10', U'\U0001D7CE'})
    EXPECT_TRUE(is_decimal_digit(d)) << static_cast<unsigned>(d);
  // Superscript two and circled one are No, Roman numeral twelve is Nl.
  for (char32_t d : {U'a', U'.', U'\u00B2', U'\u2460', U'\u216B', U'\u4E00', U'/', U':'})
    EXPECT_FALSE(is_decimal_digit(d)) << static_cast<unsigned>(d);
}

TEST(Text, WhiteSpaceClass) {
  for (char32_t c : {U' ', U'\t', U'\u0085', U'\u00A0', U'\u1680', U'\u2007', U'\u2029', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  // Zero-width space and the byte-order mark are not White_Space.
  for (char32_t c : {U'x', U'\u200B', U'\uFEFF', U'\u180E'}) EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Text, NextCodePointWalksAndRepairs) {
  // E2 82 is cut short by F0. It must give one U+FFFD without swallowing F0, or the emoji after it
  // would be lost.
  const std::string s = "a\xC3\xA9\xE2\x82\xF0\x9F\x98\x80";
  // next_code_point moves i past what it consumed; the loop relies on it advancing even over
  // broken bytes.
  std::size_t i = 0;
  std::vector<char32_t> got;
  while (i < s.size()) got.push_back(next_code_point(s, i));
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', U'\u00E9', U'\uFFFD', U'\U0001F600'}));
}

}  // namespace

TEST(Text, ParseDigitsTable) {
  struct Case {
    std::string_view text;
    unsigned base;
    std::uint64_t max;
    std::optional<std::uint64_t> want;
  };
  // The maximum is inclusive: 10FFFF passes with that limit and 110000 does not. The whole text
  // must consist of ASCII digits of the base, so a sign, a trailing space, an empty text or an
  // Arabic-Indic digit gives nullopt, although is_decimal_digit accepts such digits.
  const Case cases[] = {
      {"0", 10, 9, 0},
      {"4294967295", 10, 0xFFFFFFFFull, 0xFFFFFFFFull},
      {"4294967296", 10, 0xFFFFFFFFull, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", 10, UINT64_MAX, std::nullopt},
      {"10FFFF", 16, 0x10FFFF, 0x10FFFF},
      {"110000", 16, 0x10FFFF, std::nullopt},
      {"dEaD", 16, UINT64_MAX, 0xDEAD},
      {"ff", 10, UINT64_MAX, std::nullopt},
      {"", 10, UINT64_MAX, std::nullopt},
      {"+1", 10, UINT64_MAX, std::nullopt},
      {"1 ", 10, UINT64_MAX, std::nullopt},
      {"٣", 10, UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_digits(c.text, c.base, c.max), c.want) << c.text;
}

// Sizes in a fixed unit, as the AI prompt and the download progress write
// them, rounded as the mixed form rounds (a tie to the even digit).
TEST(Text, SizesInOneUnit) {
  struct Case {
    std::uint64_t bytes;
    int decimals;
    std::string_view mb, gb;
  };
  const Case cases[] = {
      {0, 1, "0.0 MB", "0.0 GB"},
      {1572864, 1, "1.5 MB", "0.0 GB"},
      {5905580032ull, 1, "5632.0 MB", "5.5 GB"},
      {17179869184ull, 1, "16384.0 MB", "16.0 GB"},
      {1073741823, 2, "1024.00 MB", "1.00 GB"},
      {2621440, 0, "2 MB", "0 GB"},  // 2.5 MB: the tie goes to the even digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_mb(c.bytes, c.decimals), c.mb) << c.bytes;
    EXPECT_EQ(format_gb(c.bytes, c.decimals), c.gb) << c.bytes;
  }
}
