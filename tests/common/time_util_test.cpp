#include "common/time_util.hpp"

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
      EXPECT_EQ(unix_millis(*t), c.millis) << c.text;
    }
  }
  // The fraction is kept below the millisecond.
  auto fine = parse_rfc3339("2024-03-15T08:30:00.0000015Z");
  ASSERT_TRUE(fine);
  EXPECT_EQ(duration_cast<nanoseconds>(fine->time_since_epoch()).count() % 1000000, 1500);
}

TEST(Clocks, FixedClockIsInjectable) {
  FixedClock clock(from_unix_millis(42));
  const Clock& c = clock;
  EXPECT_EQ(unix_millis(c.now()), 42);
  clock.set(from_unix_millis(43));
  EXPECT_EQ(unix_millis(c.now()), 43);
}

}  // namespace
