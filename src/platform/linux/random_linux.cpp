#include <sys/random.h>

#include <cerrno>

#include "platform/linux/os_error.hpp"
#include "platform/random.hpp"

namespace zov::platform {

Status fill_system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Blocks only until the kernel's pool is first initialised, never afterwards.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("getrandom: " + linux_impl::os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

}  // namespace zov::platform
