#include "common/text.hpp"

#include <gtest/gtest.h>

using namespace zov::text;

namespace {

TEST(Text, RepairsIllFormedUtf8WithReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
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
  EXPECT_EQ(utf8_to_utf16("😀").size(), 2u);
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(utf16_to_utf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Text, TrimAndCase) {
  EXPECT_EQ(trim("  \t x y \n"), "x y");
  EXPECT_EQ(trim("\xE3\x80\x80" "09:00\xC2\xA0"), "09:00");  // ideographic space, no-break space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim_ascii("\xC2\xA0x "), "\xC2\xA0x");
  EXPECT_EQ(ascii_lower("Explorer.EXE"), "explorer.exe");
  EXPECT_TRUE(iequals_ascii("CPU", "cpu"));
  EXPECT_FALSE(iequals_ascii("cpu ", "cpu"));
  EXPECT_EQ(unicode_lower("ÉCOLE Ωmega ПРИВЕТ"), "école ωmega привет");
}

}  // namespace
