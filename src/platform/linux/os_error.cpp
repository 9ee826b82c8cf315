#include "platform/linux/os_error.hpp"

#include "platform/fs.hpp"

namespace zov::platform::linux_impl {

// The user's locale's text (see fs::os_error_text).
std::string os_error_text(int err) { return fs::os_error_text(err); }

}  // namespace zov::platform::linux_impl
