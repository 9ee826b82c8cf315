/*
 * Checks records that describe themselves through a static fields() table, which drives writing,
 * reading, the key shape and the kind names alike. The tests write structs to JSON text, read text
 * back through json::parse and rec::read, and compare both values and exact error messages. The
 * order of the table matters throughout: it is the order of the written keys and the position of
 * each element in the array form.
 */
#include "common/record.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zov {
namespace {

// Nested element type of Sample. Its 16-bit count accepts 65535 and refuses 65536, which the tests
// use to show that errors inside a list reach the caller.
struct Inner {
  std::string label;
  std::uint16_t count = 0;
  static constexpr auto fields() {
    using R = Inner;
    return rec::table("Inner", rec::field("label", &R::label), rec::field("count", &R::count));
  }
  bool operator==(const Inner&) const = default;
};

// Holds one member of each value kind the tests cover. The key signedValue differs from the member
// signed_value, so the table and not the member name decides the JSON key.
struct Sample {
  bool flag = false;
  std::uint8_t small = 0;
  std::int32_t signed_value = 0;
  std::uint64_t big = 0;
  float ratio = 0;
  double precise = 0;
  std::optional<std::string> note;
  std::vector<Inner> items;
  std::string tail = "x";
  // Supplies the value of a defaulted field that the text leaves out. Its tail differs from the
  // member's initial "x", so a test can tell which of the two sources was used.
  static Sample read_defaults() {
    Sample s;
    s.tail = "from defaults";
    return s;
  }
  static constexpr auto fields() {
    using R = Sample;
    // Only tail is defaulted, but note may be absent too because its type is optional. Moving an
    // entry changes the written text and the meaning of array input.
    return rec::table("Sample", rec::field("flag", &R::flag), rec::field("small", &R::small),
                      rec::field("signedValue", &R::signed_value), rec::field("big", &R::big),
                      rec::field("ratio", &R::ratio), rec::field("precise", &R::precise), rec::field("note", &R::note),
                      rec::field("items", &R::items), rec::defaulted("tail", &R::tail));
  }
};

// A record without read defaults: a defaulted field keeps the member's initial value.
struct Plain {
  std::string a;
  std::uint32_t b = 7;
  static constexpr auto fields() {
    using R = Plain;
    return rec::table("Plain", rec::field("a", &R::a), rec::defaulted("b", &R::b));
  }
};

// The "parse: " prefix separates a syntax error from an error of the record reader, so a test
// expecting the latter cannot pass on malformed text.
Result<Sample> read_text(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return fail("parse: " + v.error());
  return rec::read<Sample>(v.value());
}

// Holds the extremes of the integer types, a float and a double with inexact decimals, and
// non-ASCII text. It serves both as the expected output and as the input of the round trip.
constexpr std::string_view kFull =
    R"({"flag":true,"small":255,"signedValue":-2147483648,"big":18446744073709551615,"ratio":12.3,"precise":0.1,)"
    R"("note":"메모","items":[{"label":"a","count":65535}],"tail":"t"})";

TEST(RecordWriter, KeysInDeclarationOrderAndNumberForms) {
  Sample s;
  s.flag = true;
  s.small = 255;
  s.signed_value = std::numeric_limits<std::int32_t>::min();
  s.big = std::numeric_limits<std::uint64_t>::max();
  s.ratio = 12.3f;  // shortest form of the float, not of its double
  s.precise = 0.1;
  s.note = "메모";
  s.items = {{"a", 65535}};
  s.tail = "t";
  EXPECT_EQ(rec::to_text(s), kFull);
}

TEST(RecordWriter, AbsentIsNullAndNonFiniteIsNull) {
  Sample s;
  s.ratio = std::numeric_limits<float>::quiet_NaN();
  s.precise = -std::numeric_limits<double>::infinity();
  // The sample was never read from JSON, so tail shows the member's initial "x" and not the value
  // from read_defaults.
  EXPECT_EQ(rec::to_text(s),
            R"({"flag":false,"small":0,"signedValue":0,"big":0,"ratio":null,"precise":null,"note":null,"items":[],)"
            R"("tail":"x"})");
  s.ratio = std::numeric_limits<float>::infinity();
  s.precise = 1.0;
  EXPECT_NE(rec::to_text(s).find(R"("ratio":null,"precise":1.0,)"), std::string::npos);
}

TEST(RecordReader, ReadsBackWhatItWrites) {
  auto r = read_text(kFull);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->big, std::numeric_limits<std::uint64_t>::max());  // exact, not through a double
  EXPECT_EQ(r->signed_value, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r->ratio, 12.3f);
  EXPECT_EQ(r->note, "메모");
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(r->items[0], (Inner{"a", 65535}));
  // Writing the record again and comparing whole texts also covers the fields that are not checked
  // one by one above.
  EXPECT_EQ(rec::to_text(r.value()), kFull);
}

TEST(RecordReader, OptionalAbsentOrNullAndDefaultedFields) {
  // Leaves out note and tail, the two fields that are not required; any other missing key would be
  // an error.
  auto absent = read_text(R"({"flag":true,"small":1,"signedValue":2,"big":3,"ratio":1,"precise":2,"items":[]})");
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_EQ(absent->note, std::nullopt);
  EXPECT_EQ(absent->tail, "from defaults");  // the record's read defaults
  EXPECT_EQ(absent->ratio, 1.0f);            // an integer is a number too

  auto null = read_text(R"({"flag":true,"small":1,"signedValue":2,"big":3,"ratio":1,"precise":2,"items":[],"note":null})");
  ASSERT_TRUE(null.ok()) << null.error();
  EXPECT_EQ(null->note, std::nullopt);

  auto plain = rec::read<Plain>(json::parse(R"({"a":"x"})").value());
  ASSERT_TRUE(plain.ok());
  // Plain has no read_defaults, so the 7 comes from the member initializer.
  EXPECT_EQ(plain->b, 7u);
}

TEST(RecordReader, Messages) {
  // Holds the required fields except flag and has no braces, so that a case can put its own flag,
  // a wrong flag or none in front.
  const std::string base = R"("small":1,"signedValue":2,"big":3,"ratio":1,"precise":2,"items":[])";
  struct Case {
    std::string text, error;
  };
  // Reading stops at the first error in document order, so most objects here can end right after
  // the bad field without being reported for missing keys. 18446744073709551616 is 2^64, which the
  // parser has already turned into a floating point number, hence a type error and not a value
  // error for u64.
  const Case cases[] = {
      {"{" + base + "}", "missing field `flag`"},
      {R"({"flag":true,"flag":false,)" + base + "}", "duplicate field `flag`"},
      {R"({"flag":1,)" + base + "}", "invalid type: integer `1`, expected a boolean"},
      {R"({"flag":true,"small":256})", "invalid value: integer `256`, expected u8"},
      {R"({"flag":true,"small":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"flag":true,"small":1.0})", "invalid type: floating point `1.0`, expected u8"},
      {R"({"flag":true,"small":1,"signedValue":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"flag":true,"small":1,"signedValue":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":"1"})", "invalid type: string \"1\", expected f32"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":1,"precise":null})",
       "invalid type: null, expected f64"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":1,"precise":1,"note":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":1,"precise":1,"items":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":1,"precise":1,"items":[{"label":"a"}]})",
       "missing field `count`"},
      {R"({"flag":true,"small":1,"signedValue":1,"big":1,"ratio":1,"precise":1,"items":[["a",65536]]})",
       "invalid value: integer `65536`, expected u16"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample"},
      {"7", "invalid type: integer `7`, expected struct Sample"},
      // The array form: by position; the defaulted last field may be left out.
      {R"([true,1,2,3,4,5,null])", "invalid length 7, expected struct Sample with 9 elements"},
      {R"([true,1,2,3,4,5,null,[],"t","extra"])", "invalid length 10, expected fewer elements in array"},
      {R"([true,300])", "invalid value: integer `300`, expected u8"},  // document order: the element first
  };
  for (const auto& c : cases) {
    auto r = read_text(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // Unknown keys are skipped whatever they hold.
  EXPECT_TRUE(read_text(R"({"flag":true,"other":[{"x":1}],)" + base + "}").ok());
}

TEST(RecordReader, ArrayForm) {
  // Eight elements are the minimum, since only the last field is defaulted. The nested ["b",2]
  // shows that the array form also works for records inside a list.
  auto eight = read_text(R"([true,1,-2,3,0.5,6,null,[["b",2]]])");
  ASSERT_TRUE(eight.ok()) << eight.error();
  EXPECT_EQ(eight->signed_value, -2);
  EXPECT_EQ(eight->ratio, 0.5f);
  EXPECT_EQ(eight->items, (std::vector<Inner>{{"b", 2}}));
  EXPECT_EQ(eight->tail, "from defaults");
  auto nine = read_text(R"([true,1,-2,3,0.5,6,"n",[],"t"])");
  ASSERT_TRUE(nine.ok());
  EXPECT_EQ(nine->note, "n");
  EXPECT_EQ(nine->tail, "t");
}

TEST(RecordKinds, NamesOfTheValueTypes) {
  EXPECT_EQ(rec::kind<std::string>(), "string");
  EXPECT_EQ(rec::kind<bool>(), "bool");
  EXPECT_EQ(rec::kind<std::uint32_t>(), "u32");
  EXPECT_EQ(rec::kind<std::uint64_t>(), "u64");
  EXPECT_EQ(rec::kind<std::int64_t>(), "i64");
  EXPECT_EQ(rec::kind<float>(), "f32");
  EXPECT_EQ(rec::kind<double>(), "f64");
  // An optional adds `?` and a vector adds `[]` to the name of the inner kind; a record gives the
  // name from its table.
  EXPECT_EQ(rec::kind<std::optional<std::string>>(), "string?");
  EXPECT_EQ(rec::kind<std::optional<bool>>(), "bool?");
  EXPECT_EQ(rec::kind<std::vector<std::string>>(), "string[]");
  EXPECT_EQ(rec::kind<Sample>(), "Sample");
  EXPECT_EQ(rec::kind<std::vector<Inner>>(), "Inner[]");
}

TEST(RecordShape, KeysAndRequiredFlags) {
  const auto& shape = rec::shape<Sample>();
  EXPECT_EQ(shape.name, "Sample");
  ASSERT_EQ(shape.keys.size(), 9u);
  EXPECT_EQ(shape.keys[2], "signedValue");
  EXPECT_TRUE(shape.required[0]);
  EXPECT_FALSE(shape.required[6]);  // optional
  EXPECT_FALSE(shape.required[8]);  // defaulted
  // Nine fields less the defaulted last one. The optional note still counts, because items comes
  // after it and an array cannot leave a gap; it must hold null there.
  EXPECT_EQ(shape.min_array_len, 8u);
}

}  // namespace
}  // namespace zov
