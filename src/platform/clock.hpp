// The current time as the analysis sees it: the event log's look-back window
// ("timediff") and the analysis cut-off read the same clock. Windows uses the
// system clock; the Linux build also honours ZOV_FAKE_NOW_UTC (an RFC 3339
// time) so that a recorded log can be analysed as of the day it was taken.
#pragma once

#include "common/time_util.hpp"

namespace zov::platform {

const timeutil::Clock& clock();
// Tests put a clock of their own in place (null restores the build's one)
// and get back the one that was there before.
const timeutil::Clock* set_clock_for_tests(const timeutil::Clock* replacement);

}  // namespace zov::platform
