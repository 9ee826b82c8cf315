// The commands of system monitoring, on the process's shared
// system-information handle (AppState::system_info).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/command.hpp"
#include "monitor/shared_system_info.hpp"

namespace zov::monitor {

struct TopProcessesArgs {
  std::string sort_by;
  std::uint64_t limit = 0;
  static constexpr auto fields() {
    using R = TopProcessesArgs;
    return rec::table("TopProcessesArgs", rec::field("sortBy", &R::sort_by), rec::field("limit", &R::limit));
  }
};

struct KillProcessArgs {
  std::uint32_t pid = 0;
  static constexpr auto fields() {
    using R = KillProcessArgs;
    return rec::table("KillProcessArgs", rec::field("pid", &R::pid));
  }
};

// get_system_overview, get_live_telemetry, get_top_processes,
// kill_process_by_pid, get_startup_apps, get_security_posture and
// get_physical_disks_health.
void register_commands(cmd::Registry& reg, std::shared_ptr<SharedSystemInfo> system_info);

}  // namespace zov::monitor
