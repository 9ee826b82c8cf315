#include "monitor/commands.hpp"

#include "monitor/physical_disks.hpp"
#include "monitor/processes.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"

namespace zov::monitor::commands {

Result<json::Json> get_system_overview() { return to_json(collect_system_summary()); }

Result<json::Json> get_live_telemetry(SharedSystemInfo& shared) { return to_json(monitor::get_live_telemetry(shared)); }

Result<json::Json> get_top_processes(std::shared_ptr<SharedSystemInfo> shared, const std::string& sort_by,
                                     std::uint64_t limit) {
  return to_json(top_processes(*shared, sort_by, limit));
}

Result<json::Json> kill_process_by_pid(SharedSystemInfo& shared, std::uint32_t pid) {
  auto r = monitor::kill_process_by_pid(shared, pid);
  if (!r) return fail(r.error());
  return json::Json(std::move(r.value()));
}

Result<json::Json> get_startup_apps() { return to_json(collect_startup_apps()); }
Result<json::Json> get_security_posture() { return to_json(query_security_posture()); }
Result<json::Json> get_physical_disks_health() { return to_json(query_physical_disks()); }

}  // namespace zov::monitor::commands
