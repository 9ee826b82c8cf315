// The reliability series from fixture rows of a scripted WMI client.
#include "logs_mod/reliability.hpp"

#include <gtest/gtest.h>

#include "logs_mod/failure_commands.hpp"
#include "support/scoped_seam.hpp"

namespace zov::logs {
namespace {

using platform::WmiRow;
using platform::WmiValue;

// Gives the same scripted answer to each query and keeps only the last namespace and query text,
// so a test can check what was asked after the call returns.
class ScriptedWmi final : public platform::WmiClient {
 public:
  std::variant<std::vector<WmiRow>, platform::WmiError> answer = std::vector<WmiRow>{};
  std::string seen_ns, seen_wql;
  std::variant<std::vector<WmiRow>, platform::WmiError> query(std::string_view ns, std::string_view wql) override {
    seen_ns = ns;
    seen_wql = wql;
    return answer;
  }
};

WmiRow row(WmiValue time, WmiValue index) {
  return {{"SystemStabilityIndex", std::move(index)}, {"TimeGenerated", std::move(time)}};
}

// "202403DD093000.000000+540" for day d (1..31) of March, hour h.
std::string cim(int day, int hour = 9) {
  char buf[32];
  // Minutes and seconds are fixed, so every expected time built from here ends in ":30". The text
  // has 25 characters and fits the buffer with its terminator.
  std::snprintf(buf, sizeof buf, "202403%02d%02d3000.000000+540", day, hour);
  return buf;
}

class Reliability : public ::testing::Test {
 protected:
  ScriptedWmi wmi;
  // Declared after wmi because it holds on to it: members are destroyed in reverse order, so the
  // scope ends while the client still exists.
  test::ScopedWmiClient scoped{wmi};
};

// A failed query and a successful one without rows must look the same to the caller: an empty
// list.
TEST_F(Reliability, AskTheStabilityClassAndAnswerNothingWhenWmiFails) {
  wmi.answer = platform::WmiError{platform::WmiError::Stage::Connect, "no WMI"};
  EXPECT_TRUE(read_reliability_history().empty());
  EXPECT_EQ(wmi.seen_ns, "ROOT\\CIMV2");
  EXPECT_EQ(wmi.seen_wql, "SELECT SystemStabilityIndex, TimeGenerated FROM Win32_ReliabilityStabilityMetrics");
  wmi.answer = std::vector<WmiRow>{};
  EXPECT_TRUE(read_reliability_history().empty());
}

TEST_F(Reliability, TheNewestTwentyFourOldestFirst) {
  std::vector<WmiRow> rows;
  // 30 rows in a shuffled order: days 1..30, index = day / 10.
  for (int i = 0; i < 30; ++i) {
    // 7 and 30 share no factor, so each day comes up exactly once: i = 0, 1, 2 give days 1, 8, 15,
    // and i = 5 gives day 6.
    const int day = (i * 7) % 30 + 1;
    rows.push_back(row(cim(day), day / 10.0));
  }
  wmi.answer = rows;
  const auto points = read_reliability_history();
  ASSERT_EQ(points.size(), 24u);
  // Of 30 days the newest 24 stay, so days 1 to 6 go and day 7 leads.
  EXPECT_EQ(points.front().timestamp, "03-07 09:30");
  EXPECT_EQ(points.back().timestamp, "03-30 09:30");
  EXPECT_DOUBLE_EQ(points.back().index, 3.0);
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].timestamp, points[i].timestamp);
}

TEST_F(Reliability, UnusableRowsAreDroppedBeforeTheCutShortTimesAfterIt) {
  std::vector<WmiRow> rows;
  // These 24 rows alone would fill the limit. Day 26 and "2025" make 26 candidates, which pushes
  // out days 1 and 2; had the unusable day 27 or 28 been counted, more would go.
  for (int day = 1; day <= 24; ++day) rows.push_back(row(cim(day), 5.0));
  rows.push_back(row(cim(28), WmiValue(platform::WmiNull{})));  // no index: dropped first
  rows.push_back(row(cim(27), "abc"));                          // not a number: dropped first
  rows.push_back(row(WmiValue(platform::WmiNull{}), 1.0));      // no time: dropped first
  rows.push_back(row("   ", 1.0));                              // blank time: dropped first
  rows.push_back(row(cim(26), "7.5"));                          // a numeric text counts
  rows.push_back(row("2025", 2.0));                             // survives the cut, then dropped
  wmi.answer = rows;
  const auto points = read_reliability_history();
  // By text "2025" is the newest ("2025" > "202403..."): the newest 24 are
  // "2025", day 26 and days 24..3; "2025" is then dropped, leaving 23.
  ASSERT_EQ(points.size(), 23u);
  EXPECT_EQ(points.front().timestamp, "03-03 09:30");
  EXPECT_EQ(points.back().timestamp, "03-26 09:30");
  EXPECT_DOUBLE_EQ(points.back().index, 7.5);
}

TEST_F(Reliability, IndexUnchangedAndNoTimeZoneConversion) {
  // The rows arrive newest first and must come back oldest first. Their offsets differ, yet both
  // times stay as written: 23:30 at +540 minutes would be 14:30 if it were turned into UTC.
  wmi.answer = std::vector<WmiRow>{row("20240314093000.000000-000", 6.54321), row(cim(1, 23), 1.0)};
  const auto points = read_reliability_history();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].timestamp, "03-01 23:30");
  EXPECT_EQ(points[1].timestamp, "03-14 09:30");
  EXPECT_EQ(rec::to_text(points[1]), "{\"timestamp\":\"03-14 09:30\",\"index\":6.54321}");
}

TEST_F(Reliability, TheCommandAnswersTheArray) {
  wmi.answer = std::vector<WmiRow>{row(cim(2), 8.25)};
  cmd::Registry reg;
  register_failure_commands(reg);
  auto c = reg.find("get_reliability_history");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->run, cmd::Task);
  // The registry holds the template itself, so the braces are still unfilled here.
  EXPECT_EQ(c->task_failure, "신뢰성 지수 조회 오류: {}");
  // The command takes no arguments and must answer without a payload.
  auto answer = c->run_call({}, nullptr);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), "[{\"timestamp\":\"03-02 09:30\",\"index\":8.25}]");
}

}  // namespace
}  // namespace zov::logs
