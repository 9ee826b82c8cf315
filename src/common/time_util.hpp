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

// RFC 3339: "2024-03-15T08:30:00.1234567Z", 't' or ' ' for 'T', any number of
// fraction digits (kept to the nanosecond), 'Z'/'z' or "+09:00".
std::optional<SysTime> parse_rfc3339(std::string_view text);
// "2024-03-14T23:30:00.000Z": UTC, milliseconds, 'Z'.
std::string to_rfc3339_utc_millis(SysTime t);

}  // namespace zov::timeutil
