/*
 * Checks the event query filter on small texts: hex data shortened by unpad_hex_data, queries read
 * by parse_query, and facts taken out of event XML by facts_of. The query tests parse a filter for
 * one channel and call matches() with hand-made facts and a fixed now, so no result depends on the
 * clock or on a real event log.
 */
#include "platform/event_query_filter.hpp"

#include <gtest/gtest.h>

namespace zov::platform::evtquery {
namespace {

struct UnpadCase {
  std::string in, out;
};
class Unpad : public ::testing::TestWithParam<UnpadCase> {};
// Only a Data element whose whole text is one hex number changes: 0x000000000000009f becomes 0x9f,
// and 0x00000000 keeps one digit as 0x0. A number followed by other text, 0x00zz, Keywords and
// DataItem stay as they are.
TEST_P(Unpad, BareHexDataLosesLeadingZeros) { EXPECT_EQ(unpad_hex_data(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(
    Table, Unpad,
    ::testing::Values(
        UnpadCase{"<Data Name=\"BugcheckParameter1\">0x00000000</Data>", "<Data Name=\"BugcheckParameter1\">0x0</Data>"},
        UnpadCase{"<Data Name=\"P\">0x000000000000009f</Data>", "<Data Name=\"P\">0x9f</Data>"},
        UnpadCase{"<Data>0x0000009f (0x0000000000000003, 0x1)</Data>", "<Data>0x0000009f (0x0000000000000003, 0x1)</Data>"},
        UnpadCase{"<Data>0x9f</Data><Data>00x01</Data>", "<Data>0x9f</Data><Data>00x01</Data>"},
        UnpadCase{"<Keywords>0x0080000000000000</Keywords><Data/><Data>0x01</Data>",
                  "<Keywords>0x0080000000000000</Keywords><Data/><Data>0x1</Data>"},
        UnpadCase{"<DataItem>0x0001</DataItem>", "<DataItem>0x0001</DataItem>"},
        UnpadCase{"<Data>0x00zz</Data>", "<Data>0x00zz</Data>"}));

// A text that does not parse, such as "not a time", leaves the facts without a usable time, and a
// time window then rejects them.
EventFacts facts(std::string_view provider, int id, std::string_view time) {
  EventFacts f;
  f.provider = std::string(provider);
  f.event_id = static_cast<std::uint64_t>(id);
  f.level = 2;
  f.time = timeutil::parse_rfc3339(time);
  return f;
}

TEST(QueryFilter, AndBindsTighterThanOr) {
  auto f = parse_query("*[System[Provider[@Name='a'] and EventID=1 or EventID=2]]", "System");
  ASSERT_TRUE(f);
  const auto now = *timeutil::parse_rfc3339("2024-01-01T00:00:00Z");
  // Also shows that provider names compare without regard to case: the query says 'a', the event
  // "A".
  EXPECT_TRUE(f->matches(facts("A", 1, "2024-01-01T00:00:00Z"), now));
  // Grouped the other way, as provider a and (1 or 2), this event from b would fail.
  EXPECT_TRUE(f->matches(facts("b", 2, "2024-01-01T00:00:00Z"), now));
  EXPECT_FALSE(f->matches(facts("b", 1, "2024-01-01T00:00:00Z"), now));
}

TEST(QueryFilter, TimediffTakesSixtyFourBitWindowsAndLetsFutureEventsPass) {
  // 7776000000 ms is 90 times 86400000 ms, more than 32 bits hold. Counted back from 1 April 2024
  // it reaches 2 January (30 + 29 + 31 days); the limit itself is inside, one millisecond earlier
  // is outside.
  auto f = parse_query("*[System[TimeCreated[timediff(@SystemTime) <= 7776000000]]]", "System");
  ASSERT_TRUE(f);
  const auto now = *timeutil::parse_rfc3339("2024-04-01T00:00:00Z");
  EXPECT_TRUE(f->matches(facts("x", 1, "2024-01-02T00:00:00Z"), now));   // 90 days exactly
  EXPECT_FALSE(f->matches(facts("x", 1, "2024-01-01T23:59:59.999Z"), now));
  // The difference is negative for a future event, so it is below the limit.
  EXPECT_TRUE(f->matches(facts("x", 1, "2024-05-01T00:00:00Z"), now));
  EXPECT_FALSE(f->matches(facts("x", 1, "not a time"), now));
  // Far years are compared exactly, never wrapped into the window.
  EXPECT_FALSE(f->matches(facts("x", 1, "1601-01-01T00:00:00.0000001Z"), now));
  EXPECT_FALSE(f->matches(facts("x", 1, "1000-01-01T00:00:00Z"), now));
  EXPECT_TRUE(f->matches(facts("x", 1, "3000-01-01T00:00:00Z"), now));
  EXPECT_TRUE(f->matches(facts("x", 1, "9999-12-31T23:59:59.9999999Z"), now));
}

TEST(QueryFilter, TimeRangesCompareFarYearsExactly) {
  auto f = parse_query(
      "*[System[TimeCreated[@SystemTime >= '0999-12-31T23:45:00.000Z' and @SystemTime <= '0999-12-31T23:59:45.000Z']]]",
      "System");
  ASSERT_TRUE(f);
  const auto now = *timeutil::parse_rfc3339("2024-01-01T00:00:00Z");
  EXPECT_TRUE(f->matches(facts("x", 1, "0999-12-31T23:50:00Z"), now));
  EXPECT_FALSE(f->matches(facts("x", 1, "1000-01-01T00:00:00Z"), now));
  // Signed 64-bit nanoseconds since 1970 end in April 2262, so a time kept that way would wrap
  // here and could land in a range it does not belong to.
  EXPECT_FALSE(f->matches(facts("x", 1, "2262-06-01T00:00:00Z"), now));
}

TEST(QueryFilter, AStructuredQueryIsTheUnionOfItsSelectsForTheChannel) {
  const std::string q =
      "<QueryList>\n <Query Id='0' Path='System'>\n"
      "  <Select Path='System'>*[System[EventID=1]]</Select>\n"
      "  <Select>*[System[EventID=2]]</Select>\n </Query>\n</QueryList>";
  // The channel is matched without regard to case, and the second Select counts although it names
  // no Path itself; its Query has Path System.
  auto f = parse_query(q, "system");
  ASSERT_TRUE(f);
  const auto now = *timeutil::parse_rfc3339("2024-01-01T00:00:00Z");
  EXPECT_TRUE(f->matches(facts("x", 1, "2024-01-01T00:00:00Z"), now));
  EXPECT_TRUE(f->matches(facts("x", 2, "2024-01-01T00:00:00Z"), now));
  EXPECT_FALSE(f->matches(facts("x", 3, "2024-01-01T00:00:00Z"), now));
  // With no Select for the channel, or none at all, parsing fails instead of giving a filter that
  // matches nothing.
  EXPECT_FALSE(parse_query(q, "Application"));
  EXPECT_FALSE(parse_query("<QueryList><Query Path='System'></Query></QueryList>", "System"));
}

TEST(QueryFilter, FactsComeFromTheSystemBlock) {
  // The Qualifiers attribute must not disturb the id 7 in the element's text, and a time with nine
  // fraction digits must still parse.
  auto f = facts_of(
      "<Event><System><Provider Name='Disk' Guid='{x}'/><EventID Qualifiers='49156'>7</EventID><Level>2</Level>"
      "<TimeCreated SystemTime='2024-03-01T00:00:00.123456789Z'/><EventRecordID>42</EventRecordID></System>"
      "<EventData><Data>8</Data></EventData></Event>");
  EXPECT_EQ(f.provider, "Disk");
  EXPECT_EQ(f.event_id, 7u);
  EXPECT_EQ(f.level, 2u);
  EXPECT_EQ(f.record_id, 42u);
  ASSERT_TRUE(f.time);
}

}  // namespace
}  // namespace zov::platform::evtquery
