// A fixed "now" for one scope: everything that reads the program's clock
// (the event log's look-back, the analysis cut-off, the clean's prune
// cut-off) sees the same instant.
#pragma once

#include <string_view>

#include "common/time_util.hpp"
#include "platform/clock.hpp"
#include "support/scoped_seam.hpp"

namespace zov::test {

class FixedNow {
 public:
  explicit FixedNow(std::string_view rfc3339)
      : clock_(*timeutil::to_sys_time(*timeutil::parse_rfc3339(rfc3339))), seam_(clock_) {}

 private:
  timeutil::FixedClock clock_;
  ScopedSeam<const timeutil::Clock, &platform::set_clock_for_tests> seam_;
};

}  // namespace zov::test
