// Pins the local time zone to UTC+9 without daylight saving for one scope
// (the POSIX form, which glibc and the Windows C runtime both read).
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zov::test {

class PinnedTz {
 public:
  explicit PinnedTz(const char* zone = "KST-9") {
    if (const char* old = std::getenv("TZ")) old_ = old;
    put(zone);
  }
  ~PinnedTz() { put(old_ ? old_->c_str() : nullptr); }
  PinnedTz(const PinnedTz&) = delete;
  PinnedTz& operator=(const PinnedTz&) = delete;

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
