// The current time as the analysis sees it: the event log's look-back window
// ("timediff") and the analysis cut-off read the same clock. Windows uses the
// system clock; the Linux build also honours ZOV_FAKE_NOW_UTC (an RFC 3339
// time) so that a recorded log can be analysed as of the day it was taken.
#pragma once

#include <optional>
#include <string>

#include "common/time_util.hpp"

namespace zov::platform {

const timeutil::Clock& clock();
// Why the clock setting cannot be used: ZOV_FAKE_NOW_UTC is set but is not
// an RFC 3339 time. The programs refuse to start with it, and the analysis
// warns, rather than fall back silently to the real clock (against which an
// old log looks clean). None when unset or valid, and always on Windows.
std::optional<std::string> clock_setting_error();
// Tests put a clock of their own in place (null restores the build's one)
// and get back the one that was there before.
const timeutil::Clock* set_clock_for_tests(const timeutil::Clock* replacement);

}  // namespace zov::platform
