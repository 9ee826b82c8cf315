/*
 * Pins what the JSON reader accepts, how it stores values and the exact wording of its errors,
 * mostly through tables of input and expected result. The tests go in layers: parse turns text
 * into a Value tree, the typed readers turn one Value into a C++ value, and read_record fills a
 * struct through a callback, here driven by read_pair. Each layer answers a result that holds
 * either a value or an error text, so the checks look at ok() before taking the other side.
 * Messages are mostly compared in full, so a change of wording in the reader shows up here.
 */
#include "common/json_read.hpp"

#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace zov::json;

namespace {

// Accepted input gives the marker "<ok>", so a text that should have failed shows up as a plain
// string mismatch and error() is not called on a success.
std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r.ok() ? std::string("<ok>") : r.error();
}

TEST(JsonParse, AcceptsOnlyOneValueWithJsonWhiteSpace) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{} \t\r\n", true},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
      {"{} x", false},
      {"{}{}", false},
      {"{} \f", false},  // form feed is not JSON white space
      {"", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"\"\\ud800\"", false},        // lone surrogate escape
      {"\"\\ud83d\\ude00\"", true},  // surrogate pair
      {"\"\x01\"", false},           // raw control character
      {"\"\xC3\x28\"", false},       // ill-formed UTF-8
      {"nul", false},
      {"true", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).ok(), c.ok) << c.text;
}

TEST(JsonParse, NumbersKeepTheirJsonForm) {
  // The second item is 2^64 - 1 and the fourth -2^63, the ends of the two integer kinds; the
  // seventh is one past the first end and falls back to Float. A fraction or exponent makes a
  // Float even when the value is whole, as with 1.0 and 1e2.
  auto v = parse("[0, 18446744073709551615, -1, -9223372036854775808, 1.0, 1e2, 18446744073709551616, -0]");
  ASSERT_TRUE(v.ok()) << v.error();
  const auto& it = v->items;
  EXPECT_EQ(it[0].kind, Value::Kind::PosInt);
  EXPECT_EQ(it[1].pos_int, 18446744073709551615ull);
  EXPECT_EQ(it[2].kind, Value::Kind::NegInt);
  EXPECT_EQ(it[3].neg_int, INT64_MIN);
  EXPECT_EQ(it[4].kind, Value::Kind::Float);
  EXPECT_EQ(it[5].kind, Value::Kind::Float);
  EXPECT_EQ(it[6].kind, Value::Kind::Float);  // too large for 64 bits
  // A minus sign alone does not make a NegInt: that kind is for values below zero, which
  // json_fuzz.cpp also checks.
  EXPECT_EQ(it[7].kind, Value::Kind::PosInt);
}

// Numbers beyond a double: too large is "number out of range" (as serde_json
// says it), too small reads as a zero of the number's sign; no value is ever
// left unset.
TEST(JsonParse, NumbersOutOfRange) {
  // The 17 digits and 292 zeros make 309 digits, hence column 309 below. The table keeps only a
  // view of this string, so it must stay a named local that outlives the loop.
  const std::string huge = "17976931348623159" + std::string(292, '0');  // just above the largest double
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: reads as the zero below
    bool negative_zero = false;
  };
  // The column is that of the number's last character, counted from 1 on its own line: in the
  // third row 1.5E+400 follows one space and fills columns 2 to 9. In the last row 2.4e-324 is
  // less than half the smallest subnormal double, about 4.9e-324, so it rounds to zero.
  const Case cases[] = {
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1,\n 1.5E+400]", "number out of range at line 2 column 9"},
      {"{\"days\":1e400}", "number out of range at line 1 column 13"},
      {"1e99999999999999999999999", "number out of range at line 1 column 25"},
      {huge, "number out of range at line 1 column 309"},
      {"1e-400", ""},
      {"-1e-400", "", true},
      {"0.000001e-399", ""},
      {"2.4e-324", ""},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    if (!c.error.empty()) {
      EXPECT_EQ(v.ok() ? std::string("<ok>") : v.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->kind, Value::Kind::Float) << c.text;
    EXPECT_EQ(v->number, 0.0) << c.text;
    // -0.0 compares equal to 0.0, so the check above cannot see a lost sign; signbit can.
    EXPECT_EQ(std::signbit(v->number), c.negative_zero) << c.text;
  }
  // What is still representable keeps its value.
  auto tiny = parse("[1e-320, 1.7976931348623157e308, 0e400]");
  ASSERT_TRUE(tiny.ok()) << tiny.error();
  // 1e-320 is below the smallest normal double but still has a subnormal form, so it must not be
  // flushed to zero.
  EXPECT_GT(tiny->items[0].number, 0.0);
  EXPECT_EQ(tiny->items[1].number, 1.7976931348623157e308);
  // A zero mantissa stays zero whatever the exponent, so 0e400 is not out of range although 1e400
  // is.
  EXPECT_EQ(tiny->items[2].number, 0.0);
}

TEST(JsonParse, ObjectsKeepOrderAndDuplicates) {
  auto v = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v.ok());
  // Both entries for "b" stay in members. The size is asserted first because the next line indexes
  // the list.
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].first, "b");
  EXPECT_EQ(v->find("b")->pos_int, 3u);  // lookups see the last one, like a JSON map
}

TEST(JsonParse, DeepNestingIsRefusedNotOverflowed) {
  // The brackets are never closed, so the depth limit has to stop the parser before it could
  // report the end of input.
  std::string deep(100000, '[');
  EXPECT_NE(parse_error(deep).find("recursion limit exceeded"), std::string::npos);
}

TEST(JsonParse, ErrorsNamePosition) {
  EXPECT_EQ(parse_error("{} x"), "trailing characters at line 1 column 4");
  EXPECT_EQ(parse_error("{\n\"a\" 1}"), "expected `:` at line 2 column 5");
}

TEST(JsonTypedReaders, MessagesNameFoundAndExpected) {
  struct Case {
    std::string_view json;
    std::string_view expected_error;  // empty: accepted
  };
  // "invalid value" means an integer outside the range, "invalid type" any other kind, even a
  // whole float such as 3.0. The message prints the parsed value and not the source text, so 1e2
  // appears as 100.0.
  const Case u32_cases[] = {
      {"4294967295", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"3.0", "invalid type: floating point `3.0`, expected u32"},
      {"1e2", "invalid type: floating point `100.0`, expected u32"},
      {"\"1\"", "invalid type: string \"1\", expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
      {"{}", "invalid type: map, expected u32"},
  };
  for (const auto& c : u32_cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v.ok());
    auto r = read_uint<std::uint32_t>(v.value());
    EXPECT_EQ(r.ok() ? "" : r.error(), c.expected_error) << c.json;
  }
  auto u8 = read_uint<std::uint8_t>(parse("256").value());
  EXPECT_EQ(u8.error(), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_uint<std::uint64_t>(parse("18446744073709551615").value()).value(), UINT64_MAX);

  EXPECT_EQ(read_string(parse("null").value()).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_string(parse("5").value()).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_bool(parse("\"true\"").value()).error(), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(read_string(parse(R"("a\"b")").value()).value(), "a\"b");
  // One bad element refuses the whole list, and the error describes that element, not the list.
  EXPECT_EQ(read_string_list(parse(R"(["a",1])").value()).error(), "invalid type: integer `1`, expected a string");
  EXPECT_TRUE(read_string_list(parse("[]").value()).value().empty());
  // Null is an accepted "no value" here, while read_string refuses it above.
  EXPECT_FALSE(read_optional_string(parse("null").value()).value().has_value());
  // The caller passes the bounds and the type name for the message; the input is one below
  // INT32_MIN.
  EXPECT_EQ(read_signed(parse("-2147483649").value(), INT32_MIN, INT32_MAX, "i32").error(),
            "invalid value: integer `-2147483649`, expected i32");
}

struct Pair {
  std::uint32_t a = 0;
  // A default that differs from an empty string lets the tests see that an absent optional field
  // leaves the member untouched.
  std::string b = "default";
};

// The position in this list is the index the callback in read_pair receives, and kPairRequired
// runs parallel to it, so all three must change together.
constexpr std::array<std::string_view, 2> kPairKeys = {"a", "b"};
constexpr std::array<bool, 2> kPairRequired = {true, false};
constexpr RecordShape kPairShape{"Pair", kPairKeys, kPairRequired, 1};

zov::Result<Pair> read_pair(std::string_view text) {
  auto v = parse(text);
  if (!v) return zov::fail(v.error());
  Pair p;
  // The index follows kPairKeys, not the place in the text: {"b":"x","a":1} still gives "x" index
  // 1. A returned string refuses the record with that message; nullopt accepts the field.
  auto st = read_record(v.value(), kPairShape, [&](std::size_t i, const Value& val) -> std::optional<std::string> {
    if (i == 0) {
      auto r = read_uint<std::uint32_t>(val);
      if (!r) return r.error();
      p.a = r.value();
    } else {
      auto r = read_string(val);
      if (!r) return r.error();
      p.b = r.value();
    }
    return std::nullopt;
  });
  // A failure may come after p.a was already set, so the partly filled Pair is dropped and only
  // the error is returned.
  if (!st) return zov::fail(st.error());
  return p;
}

TEST(JsonRecords, ObjectAndArrayForms) {
  struct Case {
    std::string_view json;
    std::string_view error;  // empty: accepted
    std::uint32_t a;
    std::string_view b;
  };
  // In the array form elements match the keys by position: [7] is enough because only "a" is
  // required, [] lacks it, and a third element has no key to go to.
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", "", 1, "x"},
      {R"({"b":"x","a":1})", "", 1, "x"},
      {R"({"a":1})", "", 1, "default"},
      {R"({"a":1,"zzz":[1,{"deep":null}],"zzz":0})", "", 1, "default"},  // unknown keys skipped, even twice
      {R"({"A":1})", "missing field `a`", 0, ""},                         // keys match exactly
      {R"({"a":1,"a":2})", "duplicate field `a`", 0, ""},
      {R"({"a":"1"})", "invalid type: string \"1\", expected u32", 0, ""},
      {R"({"a":"1","a":1})", "invalid type: string \"1\", expected u32", 0, ""},  // document order
      {R"([7])", "", 7, "default"},
      {R"([7,"y"])", "", 7, "y"},
      {R"([])", "invalid length 0, expected struct Pair with 2 elements", 0, ""},
      {R"([7,"y",3])", "invalid length 3, expected fewer elements in array", 0, ""},
      {R"("x")", "invalid type: string \"x\", expected struct Pair", 0, ""},
  };
  for (const auto& c : cases) {
    auto r = read_pair(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
      EXPECT_EQ(r->a, c.a) << c.json;
      EXPECT_EQ(r->b, c.b) << c.json;
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

}  // namespace
