/*
 * Checks how a WmiValue turns into a double, a signed 32-bit integer, an unsigned 64-bit integer,
 * a bool or text, and how a CIM timestamp turns into short display text. The table from cases()
 * pairs an input with its five expected results, and one loop sends it through the five
 * converters. The smaller tests cover what the table leaves out: eight-bit extremes, decimal text
 * outside the range of double, and row lookup followed by conversion. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using platform::WmiArray;
using platform::WmiEmpty;
using platform::WmiNull;
using platform::WmiObject;

// Rows in cases() fill these fields by position, so adding or moving one means changing every row.
// A nullopt is an expected refusal to convert and is distinct from 0, false or empty text.
struct Case {
  const char* label;
  WmiValue value;
  std::optional<double> f64;
  std::optional<std::int32_t> i32;
  std::optional<std::uint64_t> u64;
  std::optional<bool> boolean;
  std::optional<std::string> text;
};

// One row per kind and edge of the conversion table; every converter is
// checked on every value, so a kind leaking into the wrong converter shows.
std::vector<Case> cases() {
  const auto none = std::nullopt;
  using S = std::string;
  // Text is trimmed before it is read and also when it is returned: " 0 " gives 0 and "0", while
  // blank text gives nothing at all. Integers must take up the whole text, so "3.0" is a double
  // but neither an i32 nor a u64. Floating values stay out of the integer and bool columns even
  // when integral, as 100.0f shows, and a bool never becomes a number. Both u64 edge rows expect
  // the same double, because 18446744073709551615.0 rounds to 2^64.
  return {
      {"text int padded", S(" -17 "), -17.0, -17, none, none, S("-17")},
      {"text plus", S("+5"), 5.0, 5, 5u, none, S("+5")},
      {"text decimal", S("3.0"), 3.0, none, none, none, S("3.0")},
      {"text exponent", S("1.5e3"), 1500.0, none, none, none, S("1.5e3")},
      {"text fraction only", S(".5"), 0.5, none, none, none, S(".5")},
      {"text minus one", S("-1"), -1.0, -1, none, none, S("-1")},
      {"text one", S("1"), 1.0, 1, 1u, true, S("1")},
      {"text zero", S(" 0 "), 0.0, 0, 0u, false, S("0")},
      {"text TRUE", S("  TRUE "), none, none, none, true, S("TRUE")},
      {"text False", S("False"), none, none, none, false, S("False")},
      {"text yes", S("yes"), none, none, none, none, S("yes")},
      {"text sign only", S("-"), none, none, none, none, S("-")},
      {"text plus only", S("+"), none, none, none, none, S("+")},
      {"text spaces", S("   "), none, none, none, none, none},
      {"text empty", S(""), none, none, none, none, none},
      {"text inf", S("inf"), none, none, none, none, S("inf")},
      {"text hex", S("0x10"), none, none, none, none, S("0x10")},
      {"text i32 max", S("2147483647"), 2147483647.0, 2147483647, 2147483647u, none, S("2147483647")},
      {"text i32 min", S("-2147483648"), -2147483648.0, std::numeric_limits<std::int32_t>::min(), none, none,
       S("-2147483648")},
      {"text above i32", S("2147483648"), 2147483648.0, none, 2147483648u, none, S("2147483648")},
      {"text u64 max", S("18446744073709551615"), 18446744073709551615.0, none, 18446744073709551615u, none,
       S("18446744073709551615")},
      {"text above u64", S("18446744073709551616"), 18446744073709551616.0, none, none, none,
       S("18446744073709551616")},
      {"text double minus", S("--1"), none, none, none, none, S("--1")},
      {"i8 negative", std::int8_t(-5), -5.0, -5, none, true, S("-5")},
      {"i16", std::int16_t(300), 300.0, 300, 300u, true, S("300")},
      {"i32 zero", std::int32_t(0), 0.0, 0, 0u, false, S("0")},
      {"i64 fits", std::int64_t(-42), -42.0, -42, none, true, S("-42")},
      {"i64 too big", std::int64_t(5'000'000'000), 5e9, none, 5'000'000'000u, true, S("5000000000")},
      {"i64 too small", std::int64_t(-5'000'000'000), -5e9, none, none, true, S("-5000000000")},
      {"u8", std::uint8_t(200), 200.0, 200, 200u, true, S("200")},
      {"u16", std::uint16_t(65535), 65535.0, 65535, 65535u, true, S("65535")},
      {"u32 below 2^31", std::uint32_t(2147483647u), 2147483647.0, 2147483647, 2147483647u, true, S("2147483647")},
      {"u32 3e9", std::uint32_t(3'000'000'000u), 3e9, none, 3'000'000'000u, true, S("3000000000")},
      {"u64 max", std::uint64_t(18446744073709551615u), 18446744073709551615.0, none, 18446744073709551615u, true,
       S("18446744073709551615")},
      {"u64 zero", std::uint64_t(0), 0.0, 0, 0u, false, S("0")},
      {"f32 12.3", 12.3f, static_cast<double>(12.3f), none, none, none, S("12.3")},
      {"f32 integral", 100.0f, 100.0, none, none, none, S("100")},
      {"f64 3.0", 3.0, 3.0, none, none, none, S("3")},
      {"f64 0.1", 0.1, 0.1, none, none, none, S("0.1")},
      {"f64 large", 1e21, 1e21, none, none, none, S("1000000000000000000000")},
      {"bool true", true, none, none, none, true, S("true")},
      {"bool false", false, none, none, none, false, S("false")},
      {"empty", WmiEmpty{}, none, none, none, none, none},
      {"null", WmiNull{}, none, none, none, none, none},
      {"array", std::make_shared<WmiArray>(WmiArray{WmiValue(std::int32_t(1))}), none, none, none, none, none},
      {"object", WmiObject{}, none, none, none, none, none},
  };
}

TEST(Converters, EveryKindThroughEveryConverter) {
  for (const auto& c : cases()) {
    // All rows fail on the same five source lines, so the label is what tells them apart.
    SCOPED_TRACE(c.label);
    // The comparison is exact. The 12.3f row therefore expects the widened float rather than the
    // double 12.3, although its text form is still "12.3".
    EXPECT_EQ(variant_to_f64(c.value), c.f64);
    // The value decides, not the width of its kind: the unsigned 2147483647 fits, while 2147483648
    // and above give nullopt instead of wrapping to a negative.
    EXPECT_EQ(variant_to_i32(c.value), c.i32);
    // Negative input is refused rather than wrapped, so -5 gives nullopt and not 2^64 - 5.
    EXPECT_EQ(variant_to_u64(c.value), c.u64);
    // Integer kinds are true for anything but zero, negatives included. Text is stricter: "1", "0"
    // and the two words in either case shown convert, but "+5" does not.
    EXPECT_EQ(variant_to_bool(c.value), c.boolean);
    EXPECT_EQ(variant_to_string(c.value), c.text);
  }
}

// The eight-bit types are character types underneath, so without widening 65 would print as the
// letter A.
TEST(Converters, EightBitValuesPrintAsNumbers) {
  EXPECT_EQ(variant_to_string(WmiValue(std::uint8_t(65))), "65");
  EXPECT_EQ(variant_to_string(WmiValue(std::int8_t(-128))), "-128");
}

// Too large a magnitude gives infinity and too small a one gives zero, so a range error from the
// parser must not be treated as bad text. The word "inf" in the table is still refused.
TEST(Converters, TextBeyondTheDoubleRangeRoundsLikeADecimalReader) {
  EXPECT_EQ(variant_to_f64(WmiValue("1e400")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(variant_to_f64(WmiValue("-1e400")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(variant_to_f64(WmiValue("1e-400")), 0.0);
}

// Names match regardless of case. A missing column and a value that cannot be converted both come
// back as nullopt, so a caller cannot tell them apart.
TEST(Converters, RowHelpersLookUpThenConvert) {
  WmiRow row = {{"Size", std::uint64_t(512)}, {"Name", " disk "}};
  EXPECT_EQ(row_u64(row, "size"), 512u);
  EXPECT_EQ(row_string(row, "Name"), "disk");
  EXPECT_EQ(row_i32(row, "Missing"), std::nullopt);
  EXPECT_EQ(row_bool(row, "Name"), std::nullopt);
  EXPECT_EQ(row_f64(row, "SIZE"), 512.0);
}

// The first twelve digits after trimming carry the result: 202403150830 gives month 03, day 15 and
// time 08:30. The offset is not applied, since +540 and -060 print the same time. Eleven digits,
// dashes or a letter among the twelve give nullopt.
TEST(CimDateTime, Display) {
  struct {
    const char* in;
    std::optional<std::string> out;
  } table[] = {
      {"20240315083000.000000+540", "03-15 08:30"},
      {"  20240315083000.000000-060  ", "03-15 08:30"},
      {"202403150830", "03-15 08:30"},
      {"20240315083", std::nullopt},
      {"2024-03-15 08:30:00", std::nullopt},
      {"2024031508a0.000000+000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.in);
    EXPECT_EQ(cim_datetime_to_display(t.in), t.out);
  }
}

}  // namespace
}  // namespace zov::win_native
