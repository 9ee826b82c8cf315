/*
 * Binds the black box command names to one shared recorder. Each handler captures its own
 * shared_ptr, so the recorder lives as long as a handler does. Start and stop change the recorder
 * first, then report its state to the callback, then answer with a fresh status.
 */
#include "monitor/blackbox_commands.hpp"

#include "monitor/blackbox_sessions.hpp"

namespace zov::monitor {
namespace {

struct SessionDetailArgs {
  std::string session_id;
  static constexpr auto fields() {
    using R = SessionDetailArgs;
    return rec::table("SessionDetailArgs", rec::field("sessionId", &R::session_id));
  }
};

}  // namespace

void register_blackbox_commands(cmd::Registry& reg, std::shared_ptr<BlackboxRecorder> recorder,
                                RecordingChanged recording_changed) {
  // Both the start and stop handlers copy notify; the shared_ptr makes those copies use one
  // callable instead of duplicating it.
  auto changed = std::make_shared<RecordingChanged>(std::move(recording_changed));
  auto notify = [changed](bool recording) {
    // The callback may be empty, and calling an empty std::function throws.
    if (*changed) (*changed)(recording);
  };

  reg.add("get_live_sensor_snapshot", cmd::Task, "실시간 센서 측정 오류: {}",
          [recorder] { return recorder->take_sensor_snapshot(); });

  reg.add("start_blackbox_recording", cmd::Task, "블랙박스 시작 오류: {}",
          [recorder, notify]() -> Result<BlackboxStatus> {
            // A failed start returns here, before the callback hears of a change.
            if (auto st = recorder->start_recording(); !st) return fail(st.error());
            notify(recorder->recording());
            return blackbox_status(*recorder);
          });

  reg.add("stop_blackbox_recording", cmd::Task, "블랙박스 중지 오류: {}", [recorder, notify] {
    recorder->stop_recording();
    notify(recorder->recording());
    return blackbox_status(*recorder);
  });

  reg.add("get_blackbox_status", cmd::Task, "블랙박스 상태 조회 오류: {}",
          [recorder] { return blackbox_status(*recorder); });

  reg.add("list_blackbox_sessions", cmd::Task, "블랙박스 세션 조회 오류: {}",
          [recorder] { return list_sessions(*recorder); });

  reg.add<SessionDetailArgs>("get_blackbox_session_detail", cmd::Task, "블랙박스 상세 조회 오류: {}",
                             [recorder](const SessionDetailArgs& a) { return read_session_detail(*recorder, a.session_id); });

  reg.add("clear_blackbox_sessions", cmd::Task, "블랙박스 정리 오류: {}",
          [recorder] { return clear_sessions(*recorder); });
}

}  // namespace zov::monitor
