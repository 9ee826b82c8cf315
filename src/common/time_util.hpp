// Clocks and time texts: local and UTC formatting with strftime patterns,
// RFC 3339 reading and writing. Formatting is locale-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zov::timeutil {

using SysTime = std::chrono::system_clock::time_point;

inline constexpr std::string_view kDateTime = "%Y-%m-%d %H:%M:%S";
inline constexpr std::string_view kDate = "%Y-%m-%d";
inline constexpr std::string_view kFileStamp = "%Y%m%d_%H%M%S";

// The time source; tests inject a fixed one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual SysTime now() const = 0;
};
class SystemClock final : public Clock {
 public:
  SysTime now() const override { return std::chrono::system_clock::now(); }
};
class FixedClock final : public Clock {
 public:
  explicit FixedClock(SysTime t) : t_(t) {}
  SysTime now() const override { return t_; }
  void set(SysTime t) { t_ = t; }

 private:
  SysTime t_;
};
const Clock& system_clock();

// strftime-style formatting in the computer's time zone (platform/local_zone:
// on Windows the Windows zone, elsewhere TZ) or in UTC. Supports
// %Y %m %d %H %M %S %y %j %% and literal text.
std::string format_local(SysTime t, std::string_view pattern);
std::string format_utc(SysTime t, std::string_view pattern);

std::int64_t unix_millis(SysTime t);
SysTime from_unix_millis(std::int64_t ms);

// A point in UTC time as whole seconds since 1970-01-01 00:00:00 (rounded
// down) and the nanoseconds after them. It holds every time the systems
// store: any 64-bit time_t with its nanoseconds, and every Windows FILETIME
// (100-ns ticks since 1601), which SysTime (64-bit nanoseconds, 1677 to
// 2262) does not.
struct Instant {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // 0 to 999,999,999
  friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

inline constexpr std::int64_t kFileTimeEpochSeconds = -11'644'473'600;  // 1601-01-01 00:00:00 UTC

Instant to_instant(SysTime t);
// None outside SysTime's range.
std::optional<SysTime> to_sys_time(Instant t);
// From a time_t and its nanoseconds (any value; carried into the seconds).
Instant instant_from_unix(std::int64_t seconds, std::int64_t nanos);
// From a Windows FILETIME: 100-ns ticks since 1601-01-01 00:00:00 UTC.
Instant instant_from_filetime(std::uint64_t ticks);
// The FILETIME of an instant; none before 1601 or past the 64-bit tick range.
std::optional<std::uint64_t> filetime_of(Instant t);
Instant instant_from_unix_millis(std::int64_t ms);
// Milliseconds since the epoch, rounded down; none when they do not fit.
std::optional<std::int64_t> unix_millis(Instant t);
// t minus a number of seconds; none when the result is below the range.
std::optional<Instant> minus_seconds(Instant t, std::uint64_t seconds);
// Whole seconds from `earlier` to `later`, 0 when `later` is not after it.
std::uint64_t whole_seconds_between(Instant earlier, Instant later);

// The same formatting for any instant: years beyond the C library's range
// (before 1970 or after 3000 on Windows) are computed here, with the local
// offset of the nearest time the library can convert.
std::string format_local(Instant t, std::string_view pattern);
std::string format_utc(Instant t, std::string_view pattern);

// A broken-down date and time; the year is wide enough for any 64-bit
// second count.
struct Civil {
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int yday = 0;         // days since 1 January, 0 to 365
  int iso_weekday = 4;  // Monday 1 .. Sunday 7
};

// The calendar reading of an instant in the computer's time zone (as
// format_local reads it: the zone is asked once) or in UTC.
Civil local_civil(Instant t);
Civil local_civil(SysTime t);
Civil utc_civil(Instant t);

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
// The date is not checked (callers read real dates).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// RFC 3339: "2024-03-15T08:30:00.1234567Z", 't' or ' ' for 'T', any number of
// fraction digits (kept to the nanosecond), 'Z'/'z' or "+09:00". Years 0000
// to 9999, so every such time is held exactly.
std::optional<Instant> parse_rfc3339(std::string_view text);
// "2024-03-14T23:30:00.000Z": UTC, milliseconds, 'Z'.
std::string to_rfc3339_utc_millis(SysTime t);
// The same for milliseconds since the epoch; none outside the years 0000 to
// 9999 that the form can write.
std::optional<std::string> rfc3339_utc_millis_of(std::int64_t ms);

}  // namespace zov::timeutil
