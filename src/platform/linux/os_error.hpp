// The system's description of an errno value, worded as the rest of the
// program reports operating-system failures: "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace zov::platform::linux_impl {

std::string os_error_text(int err);

}  // namespace zov::platform::linux_impl
