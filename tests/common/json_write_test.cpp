/*
 * Checks the text that the JSON writer produces: shortest float forms, key order, repair of
 * ill-formed strings, and plain decimal text without exponents. Values are built with f32, f64 and
 * the Json type, then compared as exact strings after dump_compact or dump_pretty.
 */
#include "common/json_write.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace zov::json;

namespace {

TEST(JsonWrite, FloatsInShortestFormAndNullWhenNotFinite) {
  struct Case {
    Json value;
    std::string_view text;
  };
  // A float has 24 significant bits, so 16777217.0f (2^24+1) is already 16777216 before it is
  // written. Whole floats keep a `.0`, which makes them read back as floats.
  const Case cases[] = {
      {f32(12.3f), "12.3"},
      {f32(0.1f), "0.1"},
      {f32(100.0f), "100.0"},
      {f32(1.0f / 3.0f), "0.33333334"},
      {f32(16777217.0f), "16777216.0"},
      {f32(std::numeric_limits<float>::quiet_NaN()), "null"},
      {f32(std::numeric_limits<float>::infinity()), "null"},
      {f64(12.3), "12.3"},
      {f64(0.30000000000000004), "0.30000000000000004"},
      {f64(-std::numeric_limits<double>::infinity()), "null"},
      {opt_f32(std::nullopt), "null"},
      {opt(std::optional<int>(5)), "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_compact(c.value), c.text);
  // What is written reads back as the same float.
  for (float f : {12.3f, 0.1f, 3.14159f, 1e-7f, 98.76543f}) {
    const std::string s = dump_compact(f32(f));
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
}

TEST(JsonWrite, KeysInDeclarationOrderCompactAndPretty) {
  Json rec;
  rec["zeta"] = true;
  rec["alpha"] = nullptr;
  rec["mid"] = "텍스트";
  rec["list"] = Json::array({1, 2});
  // The keys come out as they were inserted; sorted order would put alpha first.
  EXPECT_EQ(dump_compact(rec), R"({"zeta":true,"alpha":null,"mid":"텍스트","list":[1,2]})");
  EXPECT_EQ(dump_pretty(Json{{"a", 1}, {"b", "x"}}), "{\n  \"a\": 1,\n  \"b\": \"x\"\n}");
}

TEST(JsonWrite, InvalidUtf8IsReplacedNotThrown) {
  Json rec = {{"path", std::string("C:\\bad\xFF\xFEname")}};
  // 0xFF and 0xFE can never occur in UTF-8, so each becomes its own replacement character, EF BF
  // BD.
  EXPECT_EQ(dump_compact(rec), "{\"path\":\"C:\\\\bad\xEF\xBF\xBD\xEF\xBF\xBDname\"}");
  EXPECT_EQ(dump_compact(Json("quote\" and \x01")), R"("quote\" and \u0001")");
}

TEST(JsonWrite, PlainTextOfFloats) {
  EXPECT_EQ(f64_plain_text(3.0), "3");
  EXPECT_EQ(f64_plain_text(0.5), "0.5");
  EXPECT_EQ(f32_plain_text(12.3f), "12.3");
  EXPECT_EQ(f32_plain_text(1e20f), "100000000000000000000");
  EXPECT_EQ(f64_plain_text(1e-7), "0.0000001");
  EXPECT_EQ(f64_plain_text(-2.5), "-2.5");
  EXPECT_EQ(f64_plain_text(0.0), "0");
  EXPECT_EQ(f64_plain_text(123456.0), "123456");
}

}  // namespace
