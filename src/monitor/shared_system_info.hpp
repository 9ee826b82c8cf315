// The long-lived system-information handle of AppState behind its lock: live
// telemetry, the process list and the kill measure against its memory.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sysinfo.hpp"

namespace zov::monitor {

struct SharedSystemInfo {
  explicit SharedSystemInfo(platform::SystemInfo handle = {}) : info(std::move(handle)) {}
  std::mutex mu;  // held for a whole telemetry read, process list or kill
  platform::SystemInfo info;
};

// Memory and the CPU list with usage loaded (no process table, no
// frequencies), the usage measured once more at once so that the first
// telemetry poll already compares against a previous measurement.
std::shared_ptr<SharedSystemInfo> new_shared_system_info(platform::SystemInfo handle = {});

}  // namespace zov::monitor
