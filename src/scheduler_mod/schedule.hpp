// When the automatic checks run: the schedule test for the daily and weekly
// modes and the decision of one scheduler tick. Both are pure: the tick gets
// the settings, the local time read once, the seconds since the scheduler
// started and the flags it keeps, and answers whether to run and the flags
// to keep from now on (set before the run, so a failed run is not repeated).
#pragma once

#include <cstdint>
#include <string>

#include "common/time_util.hpp"
#include "settings_mod/settings.hpp"

namespace zov::scheduler {

// A local date and time as the schedule compares it.
struct LocalTime {
  std::string date;        // "%Y-%m-%d"
  std::string hour_minute; // "HH:MM", two digits each
  int iso_weekday = 1;     // Monday 1 .. Sunday 7
};

// The local time of `t` in the process's time zone.
LocalTime local_time_of(timeutil::SysTime t);

// Daily: the time equals scheduleTime byte for byte; weekly: also the
// weekday equals scheduleWeekday (0 counts as 1, above 7 as 7). Any other
// mode, and a disabled schedule, is never due.
bool is_schedule_due(const settings::AppSettings& settings, const LocalTime& now);

// What the scheduler keeps for its whole life, in memory only.
struct TickFlags {
  bool boot_run_done = false;
  std::string last_run_day;  // the date of the last daily or weekly run started

  bool operator==(const TickFlags&) const = default;
};

struct TickDecision {
  bool run = false;
  TickFlags flags;
};

// The boot run waits this many whole seconds after the scheduler started.
inline constexpr std::uint64_t kBootDelaySeconds = 45;

TickDecision decide_tick(const settings::AppSettings& settings, const LocalTime& now, std::uint64_t seconds_since_start,
                         const TickFlags& flags);

}  // namespace zov::scheduler
