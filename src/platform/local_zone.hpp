// The computer's time zone: how far local wall-clock time is from UTC at a
// given instant. The common time formatting rests on it, so it is a small
// library of its own below every other one.
#pragma once

#include <cstdint>
#include <optional>

namespace zov::platform {

// Seconds to add to a UTC time (seconds since 1970-01-01 00:00:00 UTC) to
// get the local time at that instant; none when the system cannot convert
// it. Windows: the Windows time zone with its daylight-saving rules for that
// year, never the TZ variable (which the C runtime would read, and which
// MSYS2, Git Bash and Cygwin set to zone names it does not understand);
// elsewhere the C library's zone (TZ, /etc/localtime).
std::optional<std::int64_t> local_utc_offset_seconds(std::int64_t unix_seconds);

// Tests fix the zone at one offset without daylight saving (none: the
// system's zone again).
void set_local_offset_for_tests(std::optional<std::int64_t> offset_seconds);

}  // namespace zov::platform
