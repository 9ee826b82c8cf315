#include "platform/linux/os_error.hpp"

#include <system_error>

#include <fmt/format.h>

namespace zov::platform::linux_impl {

std::string os_error_text(int err) {
  // generic_category uses strerror_r, so this is safe on any thread.
  return fmt::format("{} (os error {})", std::generic_category().message(err), err);
}

}  // namespace zov::platform::linux_impl
