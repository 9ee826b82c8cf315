// The commands of system monitoring, on the process's shared
// system-information handle (AppState::system_info) and on the black box
// recorder (AppState::recorder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <functional>

#include "common/command.hpp"
#include "monitor/blackbox_recorder.hpp"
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

struct SessionDetailArgs {
  std::string session_id;
  static constexpr auto fields() {
    using R = SessionDetailArgs;
    return rec::table("SessionDetailArgs", rec::field("sessionId", &R::session_id));
  }
};

// Brings the tray and the page in step after a start or stop (the tray text
// and "blackbox-changed"); given by the application.
using RecordingChanged = std::function<void(bool recording)>;

// get_live_sensor_snapshot, start_blackbox_recording, stop_blackbox_recording,
// get_blackbox_status, list_blackbox_sessions, get_blackbox_session_detail
// and clear_blackbox_sessions.
void register_blackbox_commands(cmd::Registry& reg, std::shared_ptr<BlackboxRecorder> recorder,
                                RecordingChanged recording_changed);

}  // namespace zov::monitor
