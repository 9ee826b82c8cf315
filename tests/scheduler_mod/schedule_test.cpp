// The schedule test and the tick decision on tables: modes, times, weekdays,
// the boot tick, the day flags and a clock that jumps back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "scheduler_mod/schedule.hpp"
#include "support/pinned_tz.hpp"

namespace zov::scheduler {
namespace {

settings::AppSettings schedule(bool enabled, std::string mode, std::string time, std::uint8_t weekday = 1) {
  settings::AppSettings s;
  s.schedule_enabled = enabled;
  s.schedule_mode = std::move(mode);
  s.schedule_time = std::move(time);
  s.schedule_weekday = weekday;
  return s;
}

// The weekday is given by hand and not checked against the date. It must be the ISO number, 1 for
// Monday to 7 for Sunday; 2024-03-04 is a Monday.
LocalTime at(std::string date, std::string hm, int weekday) { return LocalTime{std::move(date), std::move(hm), weekday}; }

TEST(ScheduleDue, Table) {
  struct Case {
    const char* what;
    settings::AppSettings s;
    LocalTime now;
    bool due;
  };
  const std::vector<Case> cases = {
      {"daily at its minute", schedule(true, "daily", "09:00"), at("2024-03-04", "09:00", 1), true},
      {"daily a minute later", schedule(true, "daily", "09:00"), at("2024-03-04", "09:01", 1), false},
      {"one-digit hour never matches", schedule(true, "daily", "9:00"), at("2024-03-04", "09:00", 1), false},
      {"disabled", schedule(false, "daily", "09:00"), at("2024-03-04", "09:00", 1), false},
      {"weekly on its weekday", schedule(true, "weekly", "09:00", 3), at("2024-03-06", "09:00", 3), true},
      {"weekly on another weekday", schedule(true, "weekly", "09:00", 3), at("2024-03-07", "09:00", 4), false},
      {"weekday 0 is Monday", schedule(true, "weekly", "09:00", 0), at("2024-03-04", "09:00", 1), true},
      {"weekday 0 is not Sunday", schedule(true, "weekly", "09:00", 0), at("2024-03-10", "09:00", 7), false},
      {"weekday 9 is Sunday", schedule(true, "weekly", "09:00", 9), at("2024-03-10", "09:00", 7), true},
      {"Weekly with a capital never runs", schedule(true, "Weekly", "09:00", 1), at("2024-03-04", "09:00", 1), false},
      {"on_boot is never due by time", schedule(true, "on_boot", "09:00"), at("2024-03-04", "09:00", 1), false},
      {"an unknown mode", schedule(true, "hourly", "09:00"), at("2024-03-04", "09:00", 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_schedule_due(c.s, c.now), c.due) << c.what;
}

// Feeds one tick after another through the decision, as the thread does.
struct Ticker {
  TickFlags flags;
  int runs = 0;
  bool tick(const settings::AppSettings& s, const LocalTime& now, std::uint64_t secs) {
    auto d = decide_tick(s, now, secs, flags);
    flags = d.flags;
    if (d.run) ++runs;
    return d.run;
  }
};

TEST(SchedulerTick, DailyRunsOnceInItsMinuteAndNotAgainAfterTheTimeChanges) {
  Ticker t;
  auto s = schedule(true, "daily", "09:00");
  EXPECT_FALSE(t.tick(s, at("2024-03-04", "08:59", 1), 20));
  EXPECT_TRUE(t.tick(s, at("2024-03-04", "09:00", 1), 40));   // 09:00:05
  EXPECT_EQ(t.flags.last_run_day, "2024-03-04");
  EXPECT_FALSE(t.tick(s, at("2024-03-04", "09:00", 1), 60));  // 09:00:25
  s.schedule_time = "09:01";
  // The new time is due, but last_run_day already holds this date, so a changed time cannot start
  // a second run that day.
  EXPECT_FALSE(t.tick(s, at("2024-03-04", "09:01", 1), 80));
  // The next day it runs again.
  s.schedule_time = "09:00";
  EXPECT_TRUE(t.tick(s, at("2024-03-05", "09:00", 2), 86440));
  EXPECT_EQ(t.runs, 2);
}

// The flag remembers one day and blocks only that same day. An earlier date is a different day, so
// going back across midnight allows a run, while going back within the day does not.
TEST(SchedulerTick, AClockThatJumpsBackIntoTheSameDayDoesNotRunTwice) {
  Ticker t;
  const auto s = schedule(true, "daily", "09:00");
  EXPECT_TRUE(t.tick(s, at("2024-03-04", "09:00", 1), 20));
  EXPECT_FALSE(t.tick(s, at("2024-03-04", "09:30", 1), 40));
  EXPECT_FALSE(t.tick(s, at("2024-03-04", "09:00", 1), 60));  // set back by half an hour
  // Set back into the day before: a day not yet run, so its due minute runs.
  EXPECT_TRUE(t.tick(s, at("2024-03-03", "09:00", 7), 80));
  EXPECT_EQ(t.runs, 2);
}

TEST(SchedulerTick, BootRunComesAtTheThirdTickAndOnlyOnce) {
  Ticker t;
  const auto s = schedule(true, "on_boot", "09:00");
  const auto now = at("2024-03-04", "10:00", 1);
  EXPECT_FALSE(t.tick(s, now, 20));
  EXPECT_FALSE(t.tick(s, now, 40));
  // The third call still does not run: the seconds since start decide, not the number of ticks. 44
  // is too early and 60 is enough.
  EXPECT_FALSE(t.tick(s, now, 44));
  EXPECT_TRUE(t.tick(s, now, 60));
  EXPECT_TRUE(t.flags.boot_run_done);
  EXPECT_FALSE(t.tick(s, now, 80));
  // Switching modes and back never clears the flag.
  EXPECT_FALSE(t.tick(schedule(true, "daily", "11:00"), now, 100));
  EXPECT_FALSE(t.tick(s, now, 120));
  EXPECT_EQ(t.runs, 1);
}

TEST(SchedulerTick, BootRunEnabledAnHourLaterRunsAtTheNextTick) {
  Ticker t;
  const auto now = at("2024-03-04", "10:00", 1);
  // 179 disabled ticks, from 20 to 3580 seconds. They neither run nor use up the boot run, so the
  // first enabled tick, long past the waiting time, runs at once.
  for (std::uint64_t secs = 20; secs < 3600; secs += 20) EXPECT_FALSE(t.tick(schedule(false, "on_boot", ""), now, secs));
  EXPECT_TRUE(t.tick(schedule(true, "on_boot", ""), now, 3600));
  EXPECT_FALSE(t.tick(schedule(true, "on_boot", ""), now, 3620));
  EXPECT_EQ(t.runs, 1);
}

TEST(SchedulerTick, ADisabledScheduleKeepsTheFlagsAsTheyAre) {
  TickFlags flags{true, "2024-03-04"};
  // The mode, minute and new day would all allow a run; only the disabled switch stops it. Both
  // flags must come back unchanged, or enabling the schedule later would repeat a boot run.
  const auto d = decide_tick(schedule(false, "daily", "09:00"), at("2024-03-05", "09:00", 2), 100, flags);
  EXPECT_FALSE(d.run);
  EXPECT_EQ(d.flags, flags);
}

TEST(SchedulerTick, WeeklyRunsOnItsIsoWeekday) {
  Ticker t;
  const auto sunday = schedule(true, "weekly", "21:30", 7);
  EXPECT_FALSE(t.tick(sunday, at("2024-03-09", "21:30", 6), 20));
  EXPECT_TRUE(t.tick(sunday, at("2024-03-10", "21:30", 7), 40));
  // The day flag guards weekly runs too: the minute is still due, but this Sunday has had its run.
  EXPECT_FALSE(t.tick(sunday, at("2024-03-10", "21:30", 7), 60));
}

TEST(LocalTimeOf, WeekdayIsTheIsoNumberOfTheLocalDate) {
  using namespace std::chrono;
  // Noon UTC lands on the day before, the day itself or the day after,
  // whatever the zone; the weekday must follow the local date.
  const std::map<std::string, int> monday_week = {{"2024-03-03", 7}, {"2024-03-04", 1}, {"2024-03-05", 2},
                                                  {"2024-03-09", 6}, {"2024-03-10", 7}, {"2024-03-11", 1}};
  for (const auto t : {sys_days{year{2024} / 3 / 4} + hours{12}, sys_days{year{2024} / 3 / 10} + hours{12}}) {
    const auto local = local_time_of(t);
    ASSERT_TRUE(monday_week.contains(local.date)) << local.date;
    EXPECT_EQ(local.iso_weekday, monday_week.at(local.date)) << local.date;
    // The hour must have two digits, because is_schedule_due compares this text with the set time;
    // "9:00" here would never match "09:00".
    EXPECT_EQ(local.hour_minute.size(), 5u);
    EXPECT_EQ(local.hour_minute[2], ':');
  }
}

// The date, the time and the weekday are all of the local day: with UTC+9
// the late Sunday evening in UTC is Monday morning here.
TEST(LocalTimeOf, ReadsTheLocalDayInAFixedZone) {
  using namespace std::chrono;
  test::PinnedTz zone;
  const LocalTime monday = local_time_of(sys_days{year{2024} / 3 / 10} + hours{23} + minutes{5});
  EXPECT_EQ(monday.date, "2024-03-11");
  EXPECT_EQ(monday.hour_minute, "08:05");
  EXPECT_EQ(monday.iso_weekday, 1);
  const LocalTime new_year = local_time_of(sys_days{year{1999} / 12 / 31} + hours{15});
  EXPECT_EQ(new_year.date, "2000-01-01");
  EXPECT_EQ(new_year.hour_minute, "00:00");
  EXPECT_EQ(new_year.iso_weekday, 6);
}

TEST(FreedSize, Table) {
  EXPECT_EQ(text::format_size_mb_gb(0), "0.0 MB");
  EXPECT_EQ(text::format_size_mb_gb(1073741823), "1024.0 MB");
  EXPECT_EQ(text::format_size_mb_gb(1073741824), "1.00 GB");
  EXPECT_EQ(text::format_size_mb_gb(2147483648ULL), "2.00 GB");
  EXPECT_EQ(text::format_size_mb_gb(36909875), "35.2 MB");
}

}  // namespace
}  // namespace zov::scheduler
