#include "platform/linux/os_error.hpp"

#include "platform/fs.hpp"

namespace zov::platform::linux_impl {

// The C locale's text whatever locale GTK has set for the process.
std::string os_error_text(int err) { return fs::os_error_text(err); }

}  // namespace zov::platform::linux_impl
