// The bodies of the monitor's commands, ready for the command bridge: each
// answers its JSON value or its Korean sentence. Arguments arrive already
// read (the bridge refuses unreadable ones before a body runs). The bridge
// runs the background ones on its blocking pool and, when such a task itself
// fails, answers the matching "...오류: {}" sentence with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/json_write.hpp"
#include "common/result.hpp"
#include "monitor/shared_system_info.hpp"

namespace zov::monitor::commands {

// Background: get_system_overview (no arguments).
Result<json::Json> get_system_overview();
inline constexpr std::string_view kSystemOverviewTaskFailure = "시스템 정보 조회 오류: {}";

// Immediate, main thread: get_live_telemetry (no arguments).
Result<json::Json> get_live_telemetry(SharedSystemInfo& shared);

// Background: get_top_processes {sortBy, limit}. Holds its own reference to
// the shared handle for as long as the task runs.
Result<json::Json> get_top_processes(std::shared_ptr<SharedSystemInfo> shared, const std::string& sort_by,
                                     std::uint64_t limit);
inline constexpr std::string_view kTopProcessesTaskFailure = "프로세스 조회 오류: {}";

// Immediate, main thread: kill_process_by_pid {pid}. Answers the success
// sentence as a JSON text; at most about kKillWait (2 s) under the lock.
Result<json::Json> kill_process_by_pid(SharedSystemInfo& shared, std::uint32_t pid);

// Background, no arguments.
Result<json::Json> get_startup_apps();
inline constexpr std::string_view kStartupAppsTaskFailure = "시작 프로그램 조회 오류: {}";
Result<json::Json> get_security_posture();
inline constexpr std::string_view kSecurityPostureTaskFailure = "보안 태세 조회 오류: {}";
Result<json::Json> get_physical_disks_health();
inline constexpr std::string_view kPhysicalDisksTaskFailure = "디스크 건강도 조회 오류: {}";

}  // namespace zov::monitor::commands
