// The system's description of an errno value in the user's language, worded
// as the rest of the program reports operating-system failures: "No such file
// or directory (os error 2)" in the C locale.
#pragma once

#include <string>

namespace zov::platform::linux_impl {

std::string os_error_text(int err);

}  // namespace zov::platform::linux_impl
