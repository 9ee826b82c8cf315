/*
 * Checks the data that crosses the memory test's JSON boundary: the status written out, the config
 * read in, and the pattern table both refer to. Status texts are compared byte for byte, so key
 * order and number format are part of the contract. Config cases go through parse(), which reads
 * JSON first and then hands the value to the config reader, whose error messages are compared in
 * full.
 */
#include "memtest_mod/records.hpp"

#include <gtest/gtest.h>

namespace zov::memtest {
namespace {

TEST(MemTestStatusRecord, IdleStatusKeysAndOrder) {
  EXPECT_EQ(rec::to_text(MemTestStatus{}),
            R"({"state":"idle","allocatedMb":0,"threads":0,"currentPass":0,"totalPasses":0,"currentPattern":"-",)"
            R"("progressPercent":0.0,"elapsedSeconds":0.0,"throughputMbS":0.0,"verifiedBytes":0,"errorCount":0,)"
            R"("errors":[],"message":"테스트 대기 중"})");
}

TEST(MemTestStatusRecord, NumbersAndErrorsAsWritten) {
  MemTestStatus s;
  s.state = "running";
  // 18 passes over 4096 MiB give 77309411328 bytes, which does not fit in 32 bits, so the value
  // must stay 64-bit on its way into JSON.
  s.verified_bytes = 18ull * 4096 * (1ull << 20);
  // JSON has no infinity, so such a throughput must be written as null.
  s.throughput_mb_s = std::numeric_limits<double>::infinity();
  s.progress_percent = 12.5;
  s.errors.push_back({2, "Random Stride", 3, 8, "0x0000000000000001", "0x0000000000000003", "0x0000000000000002"});
  const auto j = rec::write(s);
  EXPECT_EQ(j["verifiedBytes"].get<std::uint64_t>(), 77309411328u);
  EXPECT_TRUE(j["throughputMbS"].is_null());
  EXPECT_DOUBLE_EQ(j["progressPercent"].get<double>(), 12.5);
  EXPECT_EQ(json::dump_compact(j["errors"]),
            R"([{"pass":2,"pattern":"Random Stride","threadId":3,"offsetBytes":8,"expected":"0x0000000000000001",)"
            R"("actual":"0x0000000000000003","xorBits":"0x0000000000000002"}])");
}

// The case texts must be valid JSON, since only the second step, reading the config, is under
// test.
Result<MemTestConfig> parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return parse_memtest_config_arg(v.value());
}

// An object may hold its fields in any order and carry unknown ones, which are ignored; an array
// gives the four values by position. Zeros and an empty pattern list are accepted, as are the
// largest u64 and u32 values. In the object form an unknown pattern id such as "foo" is kept.
TEST(MemTestConfigReader, AcceptedForms) {
  const struct {
    const char* text;
    std::uint64_t alloc_mb;
    std::uint64_t threads;
    std::uint32_t passes;
    std::vector<std::string> patterns;
  } cases[] = {
      {R"({"allocMb":256,"threads":4,"passes":2,"patterns":["solid","foo"]})", 256, 4, 2, {"solid", "foo"}},
      {R"({"patterns":[],"passes":0,"threads":0,"allocMb":0,"extra":{"x":1}})", 0, 0, 0, {}},
      {R"([64,1,1,["solid"]])", 64, 1, 1, {"solid"}},
      {R"({"allocMb":18446744073709551615,"threads":1,"passes":4294967295,"patterns":[]})", ~0ull, 1, 4294967295u, {}},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r->alloc_mb, c.alloc_mb);
    EXPECT_EQ(r->threads, c.threads);
    EXPECT_EQ(r->passes, c.passes);
    EXPECT_EQ(r->patterns, c.patterns);
  }
}

// The array form is stricter about patterns: "foo" is refused there, and the message names the
// first bad id only. A repeated key is refused even with an equal value. Keys are case-sensitive,
// so "AllocMb" is an ignored extra and allocMb counts as missing. 4294967296 is 2^32, one more
// than u32 can hold.
TEST(MemTestConfigReader, RefusedForms) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"([64,1,1])", "invalid length 3, expected struct MemTestConfig with 4 elements"},
      {R"([64,1,1,[],5])", "invalid length 5, expected fewer elements in array"},
      {R"({"allocMb":64,"threads":1,"passes":1})", "missing field `patterns`"},
      {R"({"allocMb":64,"allocMb":64,"threads":1,"passes":1,"patterns":[]})", "duplicate field `allocMb`"},
      {R"({"allocMb":-1,"threads":1,"passes":1,"patterns":[]})", "invalid value: integer `-1`, expected u64"},
      {R"({"allocMb":64,"threads":1,"passes":4294967296,"patterns":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"allocMb":64.5,"threads":1,"passes":1,"patterns":[]})", "invalid type: floating point `64.5`, expected u64"},
      {R"({"AllocMb":64,"threads":1,"passes":1,"patterns":[]})", "missing field `allocMb`"},
      {R"("64")", "invalid type: string \"64\", expected struct MemTestConfig"},
      {R"([64,1,1,["foo","bar"]])",
       "unknown variant `foo`, expected one of `solid`, `checkerboard`, `walking_bit`, `moving_inversions`, "
       "`block_move`, `random_stride`"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(PatternTable, IdsLabelsAndDefaults) {
  EXPECT_EQ(display_label("solid"), "Solid (0x00 / 0xFF)");
  EXPECT_EQ(display_label("random_stride"), "Random Stride (캐시 우회+보존 검증)");
  // An id not in the table gets a general label instead of an error; "Solid" fails on its capital
  // letter.
  EXPECT_EQ(display_label("Solid"), "패턴 검사");
  EXPECT_EQ(pattern_of("block_move"), Pattern::BlockMove);
  EXPECT_EQ(pattern_of("walking_bit "), Pattern::Unknown);
  EXPECT_EQ(effective_patterns({}), (std::vector<std::string>{"solid", "checkerboard", "walking_bit",
                                                              "moving_inversions", "block_move", "random_stride"}));
  const std::vector<std::string> asked{"foo", "solid", "solid"};
  // Only an empty request is replaced by the full table. Otherwise the list passes through as
  // asked, with unknown ids, duplicates and order kept.
  EXPECT_EQ(effective_patterns(asked), asked);
  std::uint64_t factors = 0;
  for (const auto& p : kPatterns) factors += p.factor;
  EXPECT_EQ(factors, 18u);
}

}  // namespace
}  // namespace zov::memtest
