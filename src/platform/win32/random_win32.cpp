#include <windows.h>
#include <bcrypt.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "platform/random.hpp"

namespace zov::platform {

Status fill_system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t want = std::min<std::size_t>(out.size() - done, std::numeric_limits<ULONG>::max());
    const NTSTATUS s = BCryptGenRandom(nullptr, out.data() + done, static_cast<ULONG>(want),
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (s < 0) return fail(fmt::format("BCryptGenRandom: NTSTATUS 0x{:08X}", static_cast<unsigned long>(s)));
    done += want;
  }
  return ok_status();
}

}  // namespace zov::platform
