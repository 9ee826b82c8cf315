// Command bodies of system monitoring: the overview, live telemetry, the
// process list and the guarded kill, and the three inventories.
#include "app/commands.hpp"

#include "monitor/physical_disks.hpp"
#include "monitor/processes.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"

namespace zov::app {

void register_monitor_commands() {
  register_command("get_system_overview", {[](CommandContext&) -> Result<json::Json> {
                     return monitor::to_json(monitor::collect_system_summary());
                   }});

  register_command("get_live_telemetry", {[](CommandContext& ctx) -> Result<json::Json> {
                     return monitor::to_json(monitor::get_live_telemetry(*ctx.app.state()->system_info));
                   }});

  register_command("get_top_processes", {[](CommandContext& ctx) -> Result<json::Json> {
                     // The task keeps its own reference to the shared handle.
                     const std::shared_ptr<monitor::SharedSystemInfo> shared = ctx.app.state()->system_info;
                     return monitor::to_json(monitor::top_processes(*shared, ctx.args.text(0), ctx.args.u64(1)));
                   }});

  // Immediate, on the main thread: the kill waits at most monitor::kKillWait
  // for the process to end, so the window is never held up for longer.
  register_command("kill_process_by_pid", {[](CommandContext& ctx) -> Result<json::Json> {
                     auto answer = monitor::kill_process_by_pid(*ctx.app.state()->system_info, ctx.args.u32(0));
                     if (!answer) return fail(answer.error());
                     return json::Json(std::move(answer).value());
                   }});

  register_command("get_startup_apps", {[](CommandContext&) -> Result<json::Json> {
                     return monitor::to_json(monitor::collect_startup_apps());
                   }});

  register_command("get_security_posture", {[](CommandContext&) -> Result<json::Json> {
                     return monitor::to_json(monitor::query_security_posture());
                   }});

  register_command("get_physical_disks_health", {[](CommandContext&) -> Result<json::Json> {
                     return monitor::to_json(monitor::query_physical_disks());
                   }});
}

}  // namespace zov::app
