/*
 * Holds a table with one row per command: its name, whether it runs at once or as a task, the
 * names and types of its arguments, and the sentence for a failed task. The table is built on
 * first use and kept for the life of the process, and lookups by name go through an index that
 * points into it. That index relies on the rows staying where they are, so the vector must not
 * change after it is built.
 */
#include <unordered_map>

#include "app/bridge.hpp"

namespace zov::app {
namespace {

constexpr RunMode Now = RunMode::Now;
constexpr RunMode Task = RunMode::Task;
using T = ArgType;

// Rows are positional: name, run mode, arguments, failure text. Each Task row carries a sentence
// with one {} for the reason, and each Now row leaves it empty; a new row should follow suit.
// Argument names have to match the fields of the command's own argument record, as "settings" does
// for save_app_settings and "path" for open_in_explorer. The order differs from command_names(),
// so rows of the two lists cannot be paired by position.
std::vector<CommandSpec> build_specs() {
  return {
      {"get_system_overview", Task, {}, "시스템 정보 조회 오류: {}"},
      {"get_live_telemetry", Now, {}, ""},
      {"get_top_processes", Task, {{"sortBy", T::Text}, {"limit", T::U64}}, "프로세스 조회 오류: {}"},
      {"kill_process_by_pid", Now, {{"pid", T::U32}}, ""},
      {"get_live_sensor_snapshot", Task, {}, "실시간 센서 측정 오류: {}"},
      {"get_startup_apps", Task, {}, "시작 프로그램 조회 오류: {}"},
      {"get_security_posture", Task, {}, "보안 태세 조회 오류: {}"},
      {"get_physical_disks_health", Task, {}, "디스크 건강도 조회 오류: {}"},
      {"start_blackbox_recording", Task, {}, "블랙박스 시작 오류: {}"},
      {"stop_blackbox_recording", Task, {}, "블랙박스 중지 오류: {}"},
      {"get_blackbox_status", Task, {}, "블랙박스 상태 조회 오류: {}"},
      {"list_blackbox_sessions", Task, {}, "블랙박스 세션 조회 오류: {}"},
      {"get_blackbox_session_detail", Task, {{"sessionId", T::Text}}, "블랙박스 상세 조회 오류: {}"},
      {"clear_blackbox_sessions", Task, {}, "블랙박스 정리 오류: {}"},
      {"start_memory_test", Task, {{"config", T::Record}}, "메모리 테스트 시작 오류: {}"},
      {"stop_memory_test", Now, {}, ""},
      {"get_memory_test_status", Now, {}, ""},
      {"analyze_windows_logs", Task, {{"days", T::U32}}, "로그 분석 작업 오류: {}"},
      {"get_reliability_history", Task, {}, "신뢰성 지수 조회 오류: {}"},
      {"analyze_dump_file", Task, {{"path", T::Text}}, "덤프 분석 오류: {}"},
      {"check_ollama_status", Task, {{"endpoint", T::OptText}}, "Ollama 상태 확인 오류: {}"},
      {"launch_ollama_pull", Now, {{"model", T::Text}}, ""},
      {"run_local_ai_diagnosis",
       Task,
       {{"endpoint", T::OptText}, {"model", T::Text}, {"days", T::U32}},
       "로컬 AI 진단 오류: {}"},
      {"start_cleaner_scan", Now, {}, ""},
      {"cancel_cleaner_scan", Now, {}, ""},
      {"start_clean_execution", Now, {{"ruleIds", T::TextList}, {"dryRun", T::Bool}}, ""},
      {"cancel_clean_execution", Now, {}, ""},
      {"start_directory_scan", Now, {{"path", T::Text}, {"limit", T::U64}}, ""},
      {"cancel_directory_scan", Now, {}, ""},
      {"start_large_files_scan", Now, {{"minMb", T::U64}}, ""},
      {"cancel_large_files_scan", Now, {}, ""},
      {"start_duplicate_scan", Now, {{"path", T::Text}, {"minMb", T::U64}}, ""},
      {"cancel_duplicate_scan", Now, {}, ""},
      {"get_cleaner_snapshot", Now, {}, ""},
      {"delete_single_path", Task, {{"path", T::Text}, {"permanent", T::OptBool}}, "삭제 작업 오류: {}"},
      {"trash_multiple_paths", Task, {{"paths", T::TextList}}, "휴지통 이동 오류: {}"},
      {"get_app_settings", Now, {}, ""},
      {"save_app_settings", Task, {{"settings", T::Record}}, "설정 저장 오류: {}"},
      {"open_in_explorer", Now, {{"path", T::Text}}, ""},
      {"hide_to_tray", Now, {}, ""},
      {"quit_app", Now, {}, ""},
      {"run_repair_action", Task, {{"actionId", T::Text}}, "복구 작업 오류: {}"},
      {"get_repair_history", Now, {}, ""},
      {"parse_sfc_cbs_log", Task, {}, "CBS.log 분석 오류: {}"},
      {"export_repair_report", Task, {{"format", T::Text}}, "복구 리포트 저장 오류: {}"},
      {"export_diagnostic_report", Task, {{"request", T::Record}}, "리포트 생성 오류: {}"},
      {"list_outdated_apps", Task, {}, "업데이트 목록 조회 오류: {}"},
      {"upgrade_winget_app", Task, {{"appId", T::Text}}, "앱 업데이트 오류: {}"},
      {"check_for_updates", Task, {{"serverUrl", T::OptText}}, "업데이트 확인 오류: {}"},
      {"download_and_install_update",
       Task,
       {{"downloadUrl", T::Text}, {"expectedSha256", T::Text}, {"version", T::Text}},
       "업데이트 다운로드 오류: {}"},
      {"get_update_status", Now, {}, ""},
      {"run_scheduled_tasks_now", Task, {}, "예약 작업 실행 오류: {}"},
  };
}

}  // namespace

const std::vector<CommandSpec>& command_specs() {
  // Initialised by the first call, and C++ runs that once even if several threads arrive together;
  // later calls return the same vector.
  static const std::vector<CommandSpec> specs = build_specs();
  return specs;
}

const CommandSpec* find_command_spec(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> m;
    // Iterating by reference matters: &s has to be the address of the row in the static vector,
    // and a copy would leave the index pointing at a dead loop variable. emplace keeps the first
    // row if a name is ever listed twice.
    for (const auto& s : command_specs()) m.emplace(s.name, &s);
    return m;
  }();
  auto it = index.find(name);
  // An unknown name gives null, which the caller must test for. A pointer that is found stays
  // valid as long as the static table does.
  return it == index.end() ? nullptr : it->second;
}

}  // namespace zov::app
