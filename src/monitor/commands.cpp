/*
 * Binds command names to the monitor functions, with a message template for errors. The handlers
 * capture shared pointers by value, so the system handle and the recorder live as long as the
 * registry keeps the handlers. Starting and stopping a recording also reports the new state
 * through a callback, then answers with a fresh status.
 */
#include "monitor/commands.hpp"

#include "monitor/blackbox_sessions.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/processes.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"

namespace zov::monitor {

void register_commands(cmd::Registry& reg, std::shared_ptr<SharedSystemInfo> system_info) {
  reg.add("get_system_overview", cmd::Task, "시스템 정보 조회 오류: {}", [] { return collect_system_summary(); });

  reg.add("get_live_telemetry", cmd::Now, "", [system_info] { return get_live_telemetry(*system_info); });

  // The task keeps its own reference to the shared handle.
  reg.add<TopProcessesArgs>("get_top_processes", cmd::Task, "프로세스 조회 오류: {}",
                            [system_info](const TopProcessesArgs& a) {
                              return top_processes(*system_info, a.sort_by, a.limit);
                            });

  // Immediate, on the main thread: the kill waits at most kKillWait for the
  // process to end, so the window is never held up for longer.
  reg.add<KillProcessArgs>("kill_process_by_pid", cmd::Now, "", [system_info](const KillProcessArgs& a) {
    return kill_process_by_pid(*system_info, a.pid);
  });

  reg.add("get_startup_apps", cmd::Task, "시작 프로그램 조회 오류: {}", [] { return collect_startup_apps(); });

  reg.add("get_security_posture", cmd::Task, "보안 태세 조회 오류: {}", [] { return query_security_posture(); });

  reg.add("get_physical_disks_health", cmd::Task, "디스크 건강도 조회 오류: {}",
          [] { return query_physical_disks(); });
}

void register_blackbox_commands(cmd::Registry& reg, std::shared_ptr<BlackboxRecorder> recorder,
                                RecordingChanged recording_changed) {
  // Held by shared pointer so that the copies of notify in the start and stop handlers use one
  // callback object. An empty callback is accepted and skipped.
  auto changed = std::make_shared<RecordingChanged>(std::move(recording_changed));
  auto notify = [changed](bool recording) {
    if (*changed) (*changed)(recording);
  };

  reg.add("get_live_sensor_snapshot", cmd::Task, "실시간 센서 측정 오류: {}",
          [recorder] { return recorder->take_sensor_snapshot(); });

  // The return type is spelled out because the two returns differ, a failure and a status. A
  // failed start returns before notify; a start while already recording succeeds and notifies
  // again.
  reg.add("start_blackbox_recording", cmd::Task, "블랙박스 시작 오류: {}",
          [recorder, notify]() -> Result<BlackboxStatus> {
            if (auto st = recorder->start_recording(); !st) return fail(st.error());
            notify(recorder->recording());
            return blackbox_status(*recorder);
          });

  reg.add("stop_blackbox_recording", cmd::Task, "블랙박스 중지 오류: {}", [recorder, notify] {
    recorder->stop_recording();
    // Passes the recorder's current state rather than a fixed false, since another command may
    // have started a recording in the meantime.
    notify(recorder->recording());
    return blackbox_status(*recorder);
  });

  reg.add("get_blackbox_status", cmd::Task, "블랙박스 상태 조회 오류: {}",
          [recorder] { return blackbox_status(*recorder); });

  reg.add("list_blackbox_sessions", cmd::Task, "블랙박스 세션 조회 오류: {}",
          [recorder] { return list_sessions(*recorder); });

  // The id comes from the caller as it is; read_session_detail normalises it and refuses a
  // malformed one.
  reg.add<SessionDetailArgs>("get_blackbox_session_detail", cmd::Task, "블랙박스 상세 조회 오류: {}",
                             [recorder](const SessionDetailArgs& a) { return read_session_detail(*recorder, a.session_id); });

  // Answers with the number of files deleted; the active session's file is kept, so this can run
  // during a recording.
  reg.add("clear_blackbox_sessions", cmd::Task, "블랙박스 정리 오류: {}",
          [recorder] { return clear_sessions(*recorder); });
}

}  // namespace zov::monitor
