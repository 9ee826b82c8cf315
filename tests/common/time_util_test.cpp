#include "common/time_util.hpp"

#include <array>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "support/pinned_tz.hpp"

using namespace zov::timeutil;
using namespace std::chrono;

namespace {

// The local zone pinned to UTC+9 without daylight saving for each test.
class PinnedTz : public ::testing::Test {
  zov::test::PinnedTz zone_;
};

TEST_F(PinnedTz, FormatsLocalAndUtc) {
  // Nine hours ahead of UTC, 08:30 becomes 17:30 on the same date.
  const SysTime t = from_unix_millis(1710491400123);  // 2024-03-15 08:30:00.123 UTC
  EXPECT_EQ(format_utc(t, kDateTime), "2024-03-15 08:30:00");
  EXPECT_EQ(format_local(t, kDateTime), "2024-03-15 17:30:00");
  EXPECT_EQ(format_local(t, kDate), "2024-03-15");
  EXPECT_EQ(format_local(t, kFileStamp), "20240315_173000");
  EXPECT_EQ(to_rfc3339_utc_millis(t), "2024-03-15T08:30:00.123Z");
  EXPECT_EQ(unix_millis(t), 1710491400123);
}

// Local time is the system's zone whatever TZ holds. MSYS2, Git Bash and
// Cygwin put a zone name into TZ, which the Windows C runtime misreads (it
// took Asia/Seoul for UTC with American daylight saving). Linux checks both
// names here; the Windows tests run this under each name, with Wine taking
// its Windows time zone from it (tests/common/CMakeLists.txt).
TEST(LocalZone, ANamedZoneInTzGivesThatZonesLocalTime) {
  struct Zone {
    const char* tz;
    const char* january;
    const char* july;
  };
  const Zone zones[] = {{"Asia/Seoul", "2024-01-15 21:00:00", "2024-07-15 21:00:00"},
                        {"America/New_York", "2024-01-15 07:00:00", "2024-07-15 08:00:00"}};
  const SysTime january = from_unix_millis(1705320000000);  // 2024-01-15 12:00:00 UTC
  const SysTime july = from_unix_millis(1721044800000);     // 2024-07-15 12:00:00 UTC
#ifdef _WIN32
  const char* tz = std::getenv("TZ");
  const Zone* zone = nullptr;
  for (const auto& z : zones)
    if (tz && std::string_view(tz) == z.tz) zone = &z;
  ASSERT_NE(zone, nullptr) << "run with TZ=Asia/Seoul or TZ=America/New_York";
  _tzset();  // the C runtime reads the name; the program must not
  EXPECT_EQ(format_local(january, kDateTime), zone->january) << zone->tz;
  EXPECT_EQ(format_local(july, kDateTime), zone->july) << zone->tz;
#else
  for (const auto& z : zones) {
    zov::test::PinnedTz pinned(z.tz);
    EXPECT_EQ(format_local(january, kDateTime), z.january) << z.tz;
    EXPECT_EQ(format_local(july, kDateTime), z.july) << z.tz;
  }
#endif
}

TEST(Rfc3339, ParsesTheForms) {
  struct Case {
    std::string_view text;
    std::int64_t millis;  // -1: refused
  };
  const Case cases[] = {
      {"2024-03-15T08:30:00Z", 1710491400000},
      {"2024-03-15t08:30:00z", 1710491400000},
      {"2024-03-15 08:30:00Z", 1710491400000},
      {"2024-03-15T08:30:00.1234567Z", 1710491400123},
      {"2024-03-15T17:30:00.5+09:00", 1710491400500},
      {"2024-03-15T03:30:00-05:00", 1710491400000},
      {"1969-12-31T23:59:59Z", -1000},
      {"2024-02-30T00:00:00Z", -1},
      {"2024-03-15T08:30:00", -1},
      {"2024-03-15T08:30Z", -1},
      {"2024-03-15T08:30:00.Z", -1},
      {"2024-03-15T08:30:00Zjunk", -1},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    if (c.millis == -1 && c.text != "1969-12-31T23:59:59Z") {
      EXPECT_FALSE(t.has_value()) << c.text;
    } else {
      ASSERT_TRUE(t.has_value()) << c.text;
      EXPECT_EQ(unix_millis(*t).value_or(INT64_MIN), c.millis) << c.text;
    }
  }
  // The fraction is kept below the millisecond.
  auto fine = parse_rfc3339("2024-03-15T08:30:00.0000015Z");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->nanos % 1000000, 1500);
  // Every year of the form is held exactly, also outside SysTime's 1677-2262.
  auto far = parse_rfc3339("1000-06-01T00:00:00Z");
  ASSERT_TRUE(far);
  EXPECT_EQ(unix_millis(*far).value_or(0), -30597177600000);
  EXPECT_FALSE(to_sys_time(*far));
  auto last = parse_rfc3339("9999-12-31T23:59:59.9999999Z");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->seconds, 253402300799);
  EXPECT_EQ(last->nanos, 999999900);
  auto first_tick = parse_rfc3339("1601-01-01T00:00:00.0000001Z");
  ASSERT_TRUE(first_tick);
  EXPECT_EQ(filetime_of(*first_tick), 1u);
}

// Far times as the systems store them: formatted, converted and compared
// without wrapping, whatever the year.
TEST_F(PinnedTz, FarTimesFormatWithoutWrapping) {
  struct Case {
    Instant t;
    std::string_view utc;
    std::string_view local;  // UTC+9
  };
  const Case cases[] = {
      {instant_from_filetime(0), "1601-01-01 00:00:00", "1601-01-01 09:00:00"},
      {instant_from_filetime(1), "1601-01-01 00:00:00", "1601-01-01 09:00:00"},
      {instant_from_unix(-9'224'000'000, 0), "1677-09-13 17:46:40", "1677-09-14 02:46:40"},
      {instant_from_unix(9'230'000'000, 0), "2262-06-27 16:53:20", "2262-06-28 01:53:20"},
      {instant_from_unix(10'413'792'000, 0), "2300-01-01 00:00:00", "2300-01-01 09:00:00"},
      {instant_from_unix(32'535'215'999, 0), "3000-12-31 23:59:59", "3001-01-01 08:59:59"},
      {instant_from_unix(253'402'300'799, 999'999'999), "9999-12-31 23:59:59", "10000-01-01 08:59:59"},
      {instant_from_filetime(UINT64_MAX), "60056-05-28 05:36:10", "60056-05-28 14:36:10"},
      {instant_from_unix(-1, 999'999'999), "1969-12-31 23:59:59", "1970-01-01 08:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc(c.t, kDateTime), c.utc) << c.t.seconds;
    EXPECT_EQ(format_local(c.t, kDateTime), c.local) << c.t.seconds;
  }
  // The ends of a 64-bit time_t format too (no year overflows an int).
  EXPECT_EQ(format_utc(Instant{INT64_MAX, 0}, kDate), "292277026596-12-04");
  EXPECT_EQ(format_utc(Instant{INT64_MIN, 0}, kDate), "-292277022657-01-27");
  EXPECT_FALSE(format_local(Instant{INT64_MIN, 0}, kDate).empty());
}

// The calendar both ways, across the Gregorian rules (a century year that is
// not a leap year, one that is) and before 1970, checked against the C++
// calendar.
TEST(Calendar, DaysAndDatesAgreeWithTheStandardCalendar) {
  struct Case {
    int year;
    unsigned month, day;
    int iso_weekday;
  };
  const Case cases[] = {
      {1970, 1, 1, 4}, {1969, 12, 31, 3}, {1900, 2, 28, 3}, {1900, 3, 1, 4}, {2000, 2, 29, 2},
      {2000, 3, 1, 3}, {2024, 2, 29, 4},  {2024, 3, 4, 1},  {2024, 3, 10, 7}, {1601, 1, 1, 1},
      {1, 1, 1, 1},    {9999, 12, 31, 5}, {-1, 12, 31, 5},
  };
  for (const auto& c : cases) {
    const year_month_day ymd{year{c.year}, month{c.month}, day{c.day}};
    const std::int64_t expected = sys_days{ymd}.time_since_epoch().count();
    const std::int64_t days = days_from_civil(c.year, c.month, c.day);
    EXPECT_EQ(days, expected) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(static_cast<int>(weekday{sys_days{ymd}}.iso_encoding()), c.iso_weekday) << c.year;
    const Civil back = utc_civil(Instant{days * 86400 + 3661, 0});
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, static_cast<int>(c.month));
    EXPECT_EQ(back.day, static_cast<int>(c.day));
    EXPECT_EQ((std::array{back.hour, back.minute, back.second}), (std::array{1, 1, 1}));
    EXPECT_EQ(back.iso_weekday, c.iso_weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

// The local reading is the UTC one moved by the zone: with UTC+9, Sunday
// 20:00 UTC is already Monday.
TEST_F(PinnedTz, LocalCivilFollowsTheZone) {
  const SysTime sunday_evening = sys_days{year{2024} / 3 / 10} + hours{20};
  const Civil local = local_civil(sunday_evening);
  EXPECT_EQ((std::array{local.month, local.day, local.hour, local.iso_weekday}), (std::array{3, 11, 5, 1}));
  EXPECT_EQ(local.yday, 31 + 29 + 10);
  const Civil utc = utc_civil(to_instant(sunday_evening));
  EXPECT_EQ((std::array{utc.month, utc.day, utc.hour, utc.iso_weekday}), (std::array{3, 10, 20, 7}));
}

TEST(Instants, ConversionsAndArithmeticNeverOverflow) {
  EXPECT_EQ(instant_from_filetime(116'444'736'000'000'000ull), (Instant{0, 0}));
  EXPECT_EQ(instant_from_filetime(116'444'736'000'000'001ull), (Instant{0, 100}));
  EXPECT_EQ(filetime_of(Instant{kFileTimeEpochSeconds - 1, 0}), std::nullopt);
  EXPECT_EQ(filetime_of(instant_from_filetime(UINT64_MAX)), UINT64_MAX);
  EXPECT_EQ(instant_from_unix(5, -1), (Instant{4, 999'999'999}));
  EXPECT_EQ(instant_from_unix(INT64_MAX, 2'000'000'000), (Instant{INT64_MAX, 999'999'999}));
  EXPECT_EQ(instant_from_unix_millis(-1), (Instant{-1, 999'000'000}));
  EXPECT_EQ(unix_millis(Instant{INT64_MAX, 0}), std::nullopt);
  EXPECT_EQ(minus_seconds(Instant{INT64_MIN + 5, 0}, 6), std::nullopt);
  EXPECT_EQ(minus_seconds(Instant{10, 7}, 30), (Instant{-20, 7}));
  EXPECT_EQ(whole_seconds_between(Instant{INT64_MIN, 0}, Instant{INT64_MAX, 0}), UINT64_MAX);
  EXPECT_EQ(whole_seconds_between(Instant{10, 0}, Instant{5, 0}), 0u);
  EXPECT_EQ(whole_seconds_between(Instant{5, 600}, Instant{10, 500}), 4u);
  EXPECT_EQ(to_instant(from_unix_millis(1500)), (Instant{1, 500'000'000}));
  EXPECT_EQ(to_sys_time(Instant{9'300'000'000, 0}), std::nullopt);
  EXPECT_EQ(rfc3339_utc_millis_of(-62'135'596'800'000), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(rfc3339_utc_millis_of(-30'628'713'600'001), "0999-05-31T23:59:59.999Z");
  EXPECT_EQ(rfc3339_utc_millis_of(253'402'300'800'000), std::nullopt);
  EXPECT_EQ(rfc3339_utc_millis_of(-62'167'219'200'001), std::nullopt);
}

TEST(Clocks, FixedClockIsInjectable) {
  FixedClock clock(from_unix_millis(42));
  // Reads go through the base class, as code that takes a Clock would do, while set is only called
  // on the FixedClock.
  const Clock& c = clock;
  EXPECT_EQ(unix_millis(c.now()), 42);
  clock.set(from_unix_millis(43));
  EXPECT_EQ(unix_millis(c.now()), 43);
}

}  // namespace
