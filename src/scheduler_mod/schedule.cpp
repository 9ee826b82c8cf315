#include "scheduler_mod/schedule.hpp"

#include <fmt/format.h>

namespace zov::scheduler {

LocalTime local_time_of(timeutil::SysTime t) {
  // One reading of the zone, so the date, the time and the weekday agree
  // even across a daylight-saving change.
  const timeutil::Civil c = timeutil::local_civil(t);
  LocalTime out;
  out.date = fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  out.hour_minute = fmt::format("{:02}:{:02}", c.hour, c.minute);
  out.iso_weekday = c.iso_weekday;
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
