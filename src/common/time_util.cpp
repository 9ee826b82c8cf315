/*
 * Converts between clock readings, Unix counts, FILETIME ticks, calendar fields and texts, with
 * Instant as the common form. Formatting takes an Instant's seconds through civil_from_seconds,
 * after adding the zone's offset for local time, and hands the fields to format_civil. Reading
 * goes the other way, from parse_rfc3339 through days_from_civil to instant_from_unix. The Instant
 * conversions rely on nanos lying in 0 to 999,999,999 before 1970 too, which instant_from_unix
 * ensures with a floored carry.
 */
#include "common/time_util.hpp"

#include <algorithm>
#include <ctime>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "platform/local_zone.hpp"

namespace zov::timeutil {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// An unsupported pair is copied as it stands, so %Q stays %Q, and a lone % at the end is kept.
std::string format_civil(const Civil& c, std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    if (ch != '%' || i + 1 == pattern.size()) {
      out.push_back(ch);
      continue;
    }
    switch (pattern[++i]) {
      case 'Y': out += fmt::format("{:04}", c.year); break;
      // A C++ remainder keeps the sign of the year: year -1 gives -1 first, then 99.
      case 'y': out += fmt::format("{:02}", ((c.year % 100) + 100) % 100); break;
      case 'm': out += fmt::format("{:02}", c.month); break;
      case 'd': out += fmt::format("{:02}", c.day); break;
      case 'H': out += fmt::format("{:02}", c.hour); break;
      case 'M': out += fmt::format("{:02}", c.minute); break;
      case 'S': out += fmt::format("{:02}", c.second); break;
      case 'j': out += fmt::format("{:03}", c.yday + 1); break;
      case '%': out.push_back('%'); break;
      default:
        out.push_back('%');
        out.push_back(pattern[i]);
    }
  }
  return out;
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // Division truncates toward zero, so a remainder with differing signs needs one less: -1 / 86400
  // gives 0 and becomes -1, the day before the epoch.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The proleptic Gregorian date and time of a second count since 1970 (the
// inverse of days_from_civil), for any 64-bit count.
Civil civil_from_seconds(std::int64_t secs) {
  const std::int64_t z0 = floor_div(secs, 86400);
  const std::int64_t tod = (secs % 86400 + 86400) % 86400;
  // Days now count from 0000-03-01. Years that start in March put the leap day last, where it
  // shifts no other month; an era is 400 years, or 146097 days.
  const std::int64_t z = z0 + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The divisions take out the leap days so that 365 divides evenly. For 2000-02-29, doe is 146096
  // and yoe is 145999 / 365 = 399; doy is then 365, mp 11, day 29 and month 2, and the year is 399
  // + 1600 + 1 = 2000.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
  c.hour = static_cast<int>(tod / 3600);
  c.minute = static_cast<int>(tod / 60 % 60);
  c.second = static_cast<int>(tod % 60);
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  c.yday = kBefore[c.month - 1] + c.day - 1 + (leap && c.month > 2 ? 1 : 0);
  // 1970-01-01 was a Thursday (4).
  c.iso_weekday = static_cast<int>((z0 % 7 + 7 + 3) % 7) + 1;
  return c;
}

// The system's zone (platform/local_zone: on Windows the Windows zone, never
// TZ) applied to the UTC breakdown; outside the range the system converts,
// the offset of the nearest time it does.
Civil local_civil_of(std::int64_t secs) {
  std::optional<std::int64_t> offset = platform::local_utc_offset_seconds(secs);
  if (!offset) {
    constexpr std::int64_t kLast = 32'503'679'999;  // 2999-12-31 23:59:59 UTC
    offset = platform::local_utc_offset_seconds(std::clamp<std::int64_t>(secs, 0, kLast));
  }
  std::int64_t local = 0;
  // So near the 64-bit ends that the offset does not fit, the time is read as UTC.
  if (__builtin_add_overflow(secs, offset.value_or(0), &local)) local = secs;
  return civil_from_seconds(local);
}

// The length is checked before any character is read. On failure `out` may hold a partial value,
// so callers must not use it.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Howard Hinnant's algorithm.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, matching civil_from_seconds.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The month index runs from March = 0 to February = 11; for March the unsigned sum wraps round
  // to 0. For 1970-01-01 doy is 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Civil local_civil(Instant t) { return local_civil_of(t.seconds); }
Civil local_civil(SysTime t) { return local_civil_of(to_instant(t).seconds); }
Civil utc_civil(Instant t) { return civil_from_seconds(t.seconds); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

std::string format_local(Instant t, std::string_view pattern) { return format_civil(local_civil_of(t.seconds), pattern); }

std::string format_utc(Instant t, std::string_view pattern) {
  return format_civil(civil_from_seconds(t.seconds), pattern);
}

std::string format_local(SysTime t, std::string_view pattern) { return format_local(to_instant(t), pattern); }

std::string format_utc(SysTime t, std::string_view pattern) { return format_utc(to_instant(t), pattern); }

std::int64_t unix_millis(SysTime t) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

SysTime from_unix_millis(std::int64_t ms) {
  return SysTime(std::chrono::duration_cast<SysTime::duration>(std::chrono::milliseconds(ms)));
}

Instant to_instant(SysTime t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // The whole count goes in as nanoseconds and the carry splits it: -1 ns becomes second -1 with
  // 999,999,999 ns.
  return instant_from_unix(0, ns);
}

std::optional<SysTime> to_sys_time(Instant t) {
  // The arithmetic below yields nanoseconds, so a clock with another tick must fail to build here.
  static_assert(std::is_same_v<SysTime::duration, std::chrono::nanoseconds>);
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(t.seconds, kNanosPerSecond, &ns) || __builtin_add_overflow(ns, t.nanos, &ns))
    return std::nullopt;
  return SysTime(std::chrono::nanoseconds(ns));
}

Instant instant_from_unix(std::int64_t seconds, std::int64_t nanos) {
  // Flooring keeps nanos non-negative: 5 s and -1 ns carry -1 and give 4 s and 999,999,999 ns.
  const std::int64_t carry = floor_div(nanos, kNanosPerSecond);
  Instant out;
  out.nanos = static_cast<std::int32_t>(nanos - carry * kNanosPerSecond);
  if (__builtin_add_overflow(seconds, carry, &out.seconds)) {
    // Only a time_t at the very end of its range with a nanosecond count
    // beyond a second gets here: keep the ends.
    out.seconds = carry > 0 ? INT64_MAX : INT64_MIN;
    out.nanos = carry > 0 ? static_cast<std::int32_t>(kNanosPerSecond - 1) : 0;
  }
  return out;
}

Instant instant_from_filetime(std::uint64_t ticks) {
  Instant out;
  // The quotient is below 2 * 10^12 for any 64-bit tick count, so neither the cast nor the sum can
  // overflow.
  out.seconds = static_cast<std::int64_t>(ticks / 10'000'000) + kFileTimeEpochSeconds;
  out.nanos = static_cast<std::int32_t>(ticks % 10'000'000 * 100);
  return out;
}

std::optional<std::uint64_t> filetime_of(Instant t) {
  if (t.seconds < kFileTimeEpochSeconds) return std::nullopt;
  const auto secs = static_cast<std::uint64_t>(t.seconds - kFileTimeEpochSeconds);
  std::uint64_t ticks = 0;
  // Nanoseconds below a full tick are dropped: 199 ns counts as 1 tick and reads back as 100 ns.
  if (__builtin_mul_overflow(secs, std::uint64_t{10'000'000}, &ticks) ||
      __builtin_add_overflow(ticks, static_cast<std::uint64_t>(t.nanos / 100), &ticks))
    return std::nullopt;
  return ticks;
}

// Split before scaling, so the product stays small for any input; -1 ms passes on 0 s and
// -1,000,000 ns, which the carry turns into -1 s and 999,000,000 ns.
Instant instant_from_unix_millis(std::int64_t ms) { return instant_from_unix(ms / 1000, ms % 1000 * 1'000'000); }

std::optional<std::int64_t> unix_millis(Instant t) {
  std::int64_t ms = 0;
  // Since nanos is never negative, dropping its remainder rounds down: -1 s and 999,999,999 ns
  // give -1000 + 999 = -1.
  if (__builtin_mul_overflow(t.seconds, std::int64_t{1000}, &ms) || __builtin_add_overflow(ms, t.nanos / 1'000'000, &ms))
    return std::nullopt;
  return ms;
}

std::optional<Instant> minus_seconds(Instant t, std::uint64_t seconds) {
  // Room down to the lowest second, computed without signed overflow.
  const std::uint64_t room = static_cast<std::uint64_t>(t.seconds) - static_cast<std::uint64_t>(INT64_MIN);
  if (seconds > room) return std::nullopt;
  t.seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(t.seconds) - seconds);
  return t;
}

std::uint64_t whole_seconds_between(Instant earlier, Instant later) {
  if (later <= earlier) return 0;
  // Unsigned subtraction gives the true distance even where the signed difference would overflow.
  std::uint64_t d = static_cast<std::uint64_t>(later.seconds) - static_cast<std::uint64_t>(earlier.seconds);
  // The last second is not complete: from 1.9 s to 3.1 s the difference is 2, less one is 1. It
  // cannot drop below 0, as `later` is greater here and so has the larger second.
  if (later.nanos < earlier.nanos) --d;
  return d;
}

std::optional<Instant> parse_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The size test must come before the fixed positions are indexed; it covers everything up to the
  // seconds.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return std::nullopt;
  // February has 29 here; the leap year test below refuses the 29th in other years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scale = 100000000;
    // After the ninth digit scale is 0, so further digits are read but add nothing. ".1234567"
    // gives 123,456,700.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // The zone is required: a time without 'Z' or an offset is refused.
  if (pos >= s.size()) return std::nullopt;
  std::int64_t offset_seconds = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset_seconds = sign * (oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  if (second == 60) second = 59;  // a leap second reads as the second before it
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 08:30 at +09:00 is 30600 - 32400 = -1800, which is
  // 23:30 of the day before.
  const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return instant_from_unix(secs, nanos);
}

// The dereference holds because 64-bit nanoseconds reach only from 1677 to 2262, well inside the
// years the callee accepts.
std::string to_rfc3339_utc_millis(SysTime t) { return *rfc3339_utc_millis_of(unix_millis(t)); }

std::optional<std::string> rfc3339_utc_millis_of(std::int64_t ms) {
  const Instant t = instant_from_unix_millis(ms);
  constexpr std::int64_t kYear0 = -62'167'219'200;      // 0000-01-01 00:00:00 UTC
  constexpr std::int64_t kYear10000 = 253'402'300'800;  // 10000-01-01 00:00:00 UTC
  // Within these bounds %Y writes exactly four digits and no sign.
  if (t.seconds < kYear0 || t.seconds >= kYear10000) return std::nullopt;
  return fmt::format("{}.{:03}Z", format_utc(t, "%Y-%m-%dT%H:%M:%S"), t.nanos / 1'000'000);
}

}  // namespace zov::timeutil
