/*
 * Exercises the WQL subset from text to result: parse_wql turns a query into a structure or an
 * error, wql_matches tests a row against its conditions, and wql_project cuts a row down to the
 * selected properties. The evaluation tests go through the parser as well, so a change in the
 * grammar can break them too.
 */
#include <gtest/gtest.h>

#include "platform/linux/wmi/wql.hpp"

namespace zov::platform {
namespace {

TEST(WqlParse, SelectListClassAndConditions) {
  auto q = parse_wql("  select DeviceId, FriendlyName ,Size from MSFT_PhysicalDisk  ");
  ASSERT_TRUE(q) << q.error();
  EXPECT_FALSE(q->all_properties);
  EXPECT_EQ(q->properties, (std::vector<std::string>{"DeviceId", "FriendlyName", "Size"}));
  EXPECT_EQ(q->class_name, "MSFT_PhysicalDisk");
  EXPECT_TRUE(q->where.empty());

  // The C++ literal hands the parser a backslash before the inner quote, which must yield Win'Def.
  // The other two conditions cover double quotes with <>, stored as equal = false, and a negative
  // integer.
  q = parse_wql("SELECT * FROM Win32_Service WHERE Name = 'Win\\'Def' AND State <> \"Stopped\" AND ProcessId = -5");
  ASSERT_TRUE(q) << q.error();
  EXPECT_TRUE(q->all_properties);
  ASSERT_EQ(q->where.size(), 3u);
  EXPECT_EQ(q->where[0].property, "Name");
  EXPECT_EQ(std::get<std::string>(q->where[0].value), "Win'Def");
  EXPECT_FALSE(q->where[1].equal);
  EXPECT_EQ(std::get<std::int64_t>(q->where[2].value), -5);
}

TEST(WqlParse, MalformedQueriesFail) {
  // OR, > and a closing semicolon lie outside the accepted grammar, and "SELECTa" shows that a
  // keyword must end before the next name begins.
  for (const char* bad : {"", "SELECT", "SELECT FROM X", "SELECT a FROM", "SELECT a, FROM X", "SELECT a X",
                          "SELECT a FROM X WHERE", "SELECT a FROM X WHERE b", "SELECT a FROM X WHERE b = 'open",
                          "SELECT a FROM X WHERE b > 1", "SELECT a FROM X WHERE b = 1 OR c = 2", "SELECT a FROM X;",
                          "SELECTa FROM X", "SELECT a FROM X WHERE b = -"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_wql(bad));
  }
}

TEST(WqlEvaluate, ConditionsAndProjection) {
  const WmiRow row = {{"Name", "Public"}, {"Enabled", true}, {"Count", std::uint64_t(18446744073709551615u)},
                      {"Ratio", 0.5}, {"Missing", WmiNull{}}};
  struct {
    const char* where;
    bool match;
  } table[] = {
      {"Name = 'public'", true},  // texts compare ignoring case
      {"name = 'Private'", false},
      {"Name <> 'Private'", true},
      {"Enabled = TRUE", true},
      {"Enabled = FALSE", false},
      {"Count = 18446744073709551615", false},  // beyond the literal's range: unreadable
      {"Ratio = 0.5", true},
      {"Missing = NULL", true},
      {"Absent = NULL", true},
      {"Name = NULL", false},
      {"Missing = 'x'", false},
      {"Missing <> 'x'", false},  // a null is neither equal nor unequal
      {"Name = 'Public' AND Enabled = TRUE", true},
      {"Name = 'Public' AND Enabled = FALSE", false},
      {"Name = 1", false},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.where);
    auto q = parse_wql(std::string("SELECT Name FROM C WHERE ") + t.where);
    // 18446744073709551615 does not fit the signed 64-bit value a literal is stored in, so the
    // parse itself must fail and the row is not consulted.
    if (std::string_view(t.where).starts_with("Count")) {
      EXPECT_FALSE(q);
      continue;
    }
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(wql_matches(q.value(), row), t.match);
  }

  // Columns follow the SELECT order, not the row's: Enabled comes before Name. NoSuch is dropped
  // instead of becoming a null, so three names give two columns.
  auto q = parse_wql("SELECT enabled, NoSuch, NAME FROM C");
  ASSERT_TRUE(q);
  auto projected = wql_project(q.value(), row);
  ASSERT_EQ(projected.size(), 2u);
  EXPECT_EQ(projected[0].first, "Enabled");  // the row's own spelling
  EXPECT_EQ(projected[1].first, "Name");
}

}  // namespace
}  // namespace zov::platform
