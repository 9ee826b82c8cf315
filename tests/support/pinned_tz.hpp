// Pins the local time zone to one fixed offset for one scope, given in the
// POSIX form ("KST-9" is UTC+9, "UTC0" is UTC; no daylight saving). Linux:
// TZ, which the C library reads. Windows: the program reads the Windows time
// zone, never TZ, so the offset is put in place through the zone's test seam.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_zone.hpp"

namespace zov::test {

class PinnedTz {
 public:
  explicit PinnedTz(const char* zone = "KST-9") {
    if (const char* old = std::getenv("TZ")) old_ = old;
    put(zone);
#ifdef _WIN32
    platform::set_local_offset_for_tests(posix_offset_seconds(zone));
#endif
  }
  ~PinnedTz() {
    put(old_ ? old_->c_str() : nullptr);
#ifdef _WIN32
    platform::set_local_offset_for_tests(std::nullopt);
#endif
  }
  PinnedTz(const PinnedTz&) = delete;
  PinnedTz& operator=(const PinnedTz&) = delete;

  // "NAME-9" → +9 h: POSIX counts hours west of Greenwich.
  static std::int64_t posix_offset_seconds(std::string_view zone) {
    std::size_t i = 0;
    while (i < zone.size() && zone[i] != '+' && zone[i] != '-' && (zone[i] < '0' || zone[i] > '9')) ++i;
    int sign = 1;
    if (i < zone.size() && (zone[i] == '+' || zone[i] == '-')) sign = zone[i++] == '-' ? -1 : 1;
    std::int64_t hours = 0;
    while (i < zone.size() && zone[i] >= '0' && zone[i] <= '9') hours = hours * 10 + (zone[i++] - '0');
    return -sign * hours * 3600;
  }

 private:
  static void put(const char* value) {
#ifdef _WIN32
    _putenv_s("TZ", value ? value : "");
    _tzset();
#else
    if (value)
      setenv("TZ", value, 1);
    else
      unsetenv("TZ");
    tzset();
#endif
  }
  std::optional<std::string> old_;
};

}  // namespace zov::test
