// The system clock, or the fixed time of ZOV_FAKE_NOW_UTC when it is set and
// reads as an RFC 3339 time (read once, at the first use).
#include <cstdlib>
#include <optional>

#include "platform/clock.hpp"

namespace zov::platform {

const timeutil::Clock& default_clock() {
  static const std::optional<timeutil::FixedClock> fixed = []() -> std::optional<timeutil::FixedClock> {
    const char* v = std::getenv("ZOV_FAKE_NOW_UTC");
    if (v == nullptr) return std::nullopt;
    auto parsed = timeutil::parse_rfc3339(v);
    const auto t = parsed ? timeutil::to_sys_time(*parsed) : std::nullopt;
    if (!t) return std::nullopt;
    return timeutil::FixedClock(*t);
  }();
  if (fixed) return *fixed;
  return timeutil::system_clock();
}

}  // namespace zov::platform
