// The live CPU and memory figures that the overview charts poll every 1.5 s,
// measured on the shared handle (usage since its previous CPU refresh).
#pragma once

#include <cstdint>

#include "common/record.hpp"
#include "common/time_util.hpp"
#include "monitor/shared_system_info.hpp"

namespace zov::monitor {

struct LiveTelemetry {
  std::int64_t timestamp_ms = 0;
  float cpu_usage_percent = 0.0f;
  std::uint64_t memory_used_bytes = 0;
  std::uint64_t memory_total_bytes = 0;
  float memory_percent = 0.0f;

  static constexpr auto fields() {
    using R = LiveTelemetry;
    return rec::table("LiveTelemetry", rec::field("timestampMs", &R::timestamp_ms),
                      rec::field("cpuUsagePercent", &R::cpu_usage_percent),
                      rec::field("memoryUsedBytes", &R::memory_used_bytes),
                      rec::field("memoryTotalBytes", &R::memory_total_bytes),
                      rec::field("memoryPercent", &R::memory_percent));
  }
};

// Refreshes the whole-machine CPU usage and memory (never the process table)
// under the shared lock.
LiveTelemetry get_live_telemetry(SharedSystemInfo& shared, const timeutil::Clock& clock = timeutil::system_clock());

}  // namespace zov::monitor
