// The C library's zone: localtime_r reads TZ (or /etc/localtime) and gives
// the offset that applied at that instant.
#include <ctime>
#include <limits>

#include "platform/local_zone.hpp"

namespace zov::platform {

std::optional<std::int64_t> system_local_utc_offset_seconds(std::int64_t unix_seconds) {
  if (unix_seconds < std::numeric_limits<std::time_t>::min() || unix_seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(tm.tm_gmtoff);
}

}  // namespace zov::platform
