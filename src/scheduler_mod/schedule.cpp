#include "scheduler_mod/schedule.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

namespace zov::scheduler {

LocalTime local_time_of(timeutil::SysTime t) {
  LocalTime out;
  out.date = timeutil::format_local(t, timeutil::kDate);
  out.hour_minute = timeutil::format_local(t, "%H:%M");
  // The weekday of the local date, not of the UTC instant.
  int y = 1970;
  unsigned m = 1, d = 1;
  if (std::sscanf(out.date.c_str(), "%d-%u-%u", &y, &m, &d) == 3) {
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    out.iso_weekday = static_cast<int>(std::chrono::weekday{std::chrono::sys_days{ymd}}.iso_encoding());
  }
  return out;
}

bool is_schedule_due(const settings::AppSettings& s, const LocalTime& now) {
  if (!s.schedule_enabled) return false;
  if (s.schedule_mode == "daily") return now.hour_minute == s.schedule_time;
  if (s.schedule_mode == "weekly") {
    int wanted = s.schedule_weekday;
    if (wanted < 1) wanted = 1;
    if (wanted > 7) wanted = 7;
    return now.iso_weekday == wanted && now.hour_minute == s.schedule_time;
  }
  return false;
}

TickDecision decide_tick(const settings::AppSettings& s, const LocalTime& now, std::uint64_t seconds_since_start,
                         const TickFlags& flags) {
  TickDecision d{false, flags};
  if (!s.schedule_enabled) return d;
  if (s.schedule_mode == "on_boot") {
    if (flags.boot_run_done || seconds_since_start < kBootDelaySeconds) return d;
    d.flags.boot_run_done = true;
    d.run = true;
    return d;
  }
  if (now.date == flags.last_run_day) return d;
  if (!is_schedule_due(s, now)) return d;
  d.flags.last_run_day = now.date;
  d.run = true;
  return d;
}

}  // namespace zov::scheduler
