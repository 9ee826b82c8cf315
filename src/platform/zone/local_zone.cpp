/*
 * Answers the local UTC offset in seconds from a fixed override when one is set, else from the
 * platform's system_local_utc_offset_seconds.
 */
#include "platform/local_zone.hpp"

#include <atomic>
#include <limits>

namespace zov::platform {

std::optional<std::int64_t> system_local_utc_offset_seconds(std::int64_t unix_seconds);

namespace {
// The lowest int64 means no override, so 0 stays usable as a fixed offset of UTC itself.
constexpr std::int64_t kNoOverride = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_fixed_offset{kNoOverride};
}  // namespace

std::optional<std::int64_t> local_utc_offset_seconds(std::int64_t unix_seconds) {
  const std::int64_t fixed = g_fixed_offset.load(std::memory_order_acquire);
  if (fixed != kNoOverride) return fixed;
  return system_local_utc_offset_seconds(unix_seconds);
}

void set_local_offset_for_tests(std::optional<std::int64_t> offset_seconds) {
  g_fixed_offset.store(offset_seconds.value_or(kNoOverride), std::memory_order_release);
}

}  // namespace zov::platform
