#include "platform/clock.hpp"

namespace zov::platform {

const timeutil::Clock& default_clock() { return timeutil::system_clock(); }

std::optional<std::string> clock_setting_error() { return std::nullopt; }

}  // namespace zov::platform
