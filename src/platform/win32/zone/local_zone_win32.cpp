// The Windows time zone (the one Settings shows) with its dynamic daylight
// rules: the UTC instant as a SYSTEMTIME, converted with that year's rules
// (GetTimeZoneInformationForYear, then SystemTimeToTzSpecificLocalTime: what
// SystemTimeToTzSpecificLocalTimeEx does, which Wine 8 lacks).
#include <windows.h>

#include <cstdint>

#include "platform/local_zone.hpp"

namespace zov::platform {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kFileTimeEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
// SYSTEMTIME ends with the year 30827.
constexpr std::int64_t kLastConvertible = 910'692'730'085LL;

std::int64_t ticks_of(const FILETIME& ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

std::optional<std::int64_t> system_local_utc_offset_seconds(std::int64_t unix_seconds) {
  if (unix_seconds < -kFileTimeEpochSeconds || unix_seconds > kLastConvertible) return std::nullopt;
  const auto ticks = static_cast<std::uint64_t>(unix_seconds + kFileTimeEpochSeconds) * kTicksPerSecond;
  FILETIME utc_ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&utc_ft, &utc)) return std::nullopt;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
  TIME_ZONE_INFORMATION rules{};
  if (!GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) &&
      GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID)
    return std::nullopt;
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) return std::nullopt;
  FILETIME local_ft{};
  if (!SystemTimeToFileTime(&local, &local_ft)) return std::nullopt;
  return (ticks_of(local_ft) - ticks_of(utc_ft)) / kTicksPerSecond;
}

}  // namespace zov::platform
