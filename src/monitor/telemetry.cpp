/*
 * Takes one CPU and memory reading from the shared handle. The lock covers the refreshes and the
 * reads after them, because mem refers to data inside the handle.
 */
#include "monitor/telemetry.hpp"

namespace zov::monitor {

LiveTelemetry get_live_telemetry(SharedSystemInfo& shared, const timeutil::Clock& clock) {
  std::lock_guard lock(shared.mu);
  shared.info.refresh_cpu_usage();
  shared.info.refresh_memory();
  const auto& mem = shared.info.memory();
  LiveTelemetry t;
  t.timestamp_ms = timeutil::unix_millis(clock.now());
  t.cpu_usage_percent = shared.info.global_cpu_usage();
  t.memory_total_bytes = mem.total_bytes;
  t.memory_used_bytes = mem.available_bytes > mem.total_bytes ? 0 : mem.total_bytes - mem.available_bytes;
  // Divides in double and narrows last; the zero check avoids 0/0.
  t.memory_percent = mem.total_bytes == 0
                         ? 0.0f
                         : static_cast<float>(static_cast<double>(t.memory_used_bytes) /
                                              static_cast<double>(mem.total_bytes) * 100.0);
  return t;
}

}  // namespace zov::monitor
