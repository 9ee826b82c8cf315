// The system clock, or the fixed time of ZOV_FAKE_NOW_UTC when it is set
// (read once, at the first use). A value that is not an RFC 3339 time is
// reported by clock_setting_error; the system clock stands meanwhile.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace zov::platform {

namespace {

struct FakeNow {
  std::optional<timeutil::FixedClock> clock;
  std::optional<std::string> error;
};

const FakeNow& fake_now() {
  static const FakeNow fake = [] {
    FakeNow f;
    const char* v = std::getenv("ZOV_FAKE_NOW_UTC");
    if (v == nullptr) return f;
    auto parsed = timeutil::parse_rfc3339(v);
    if (auto t = parsed ? timeutil::to_sys_time(*parsed) : std::nullopt)
      f.clock.emplace(*t);
    else
      f.error = std::string("ZOV_FAKE_NOW_UTC is not an RFC 3339 time (such as 2024-03-15T00:00:00Z): \"") + v +
                "\"";
    return f;
  }();
  return fake;
}

}  // namespace

const timeutil::Clock& default_clock() {
  if (fake_now().clock) return *fake_now().clock;
  return timeutil::system_clock();
}

std::optional<std::string> clock_setting_error() { return fake_now().error; }

}  // namespace zov::platform
