/*
 * Supplies the platform's default clock, which on Windows is simply the system clock.
 */
#include "platform/clock.hpp"

namespace zov::platform {

const timeutil::Clock& default_clock() { return timeutil::system_clock(); }

}  // namespace zov::platform
