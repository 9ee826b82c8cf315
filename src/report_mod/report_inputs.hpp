// What the diagnostic report prints of the other parts' records, field by
// field as those records name them: the event-log analysis, the rule scan
// and the RAM-test status. The report is composed from these, so it can be
// built and checked on fixed inputs; each owner's record maps onto them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zov::report {

struct IncidentRow {
  std::string timestamp;
  std::string bugcheck_hex;
  std::uint64_t power_button_timestamp = 0;
  std::uint32_t sleep_in_progress = 0;
  std::string classification_label;
  std::optional<std::string> last_active_event;
};

struct SuddenRebootFacts {
  std::uint32_t kp41_count = 0;
  std::uint32_t silent_power_cut_count = 0;
  std::uint32_t hidden_bsod_count = 0;
  std::optional<bool> auto_reboot_enabled;
  std::optional<bool> fast_startup_enabled;
  std::uint32_t dump_creation_failures = 0;
  std::uint32_t bad_block_events = 0;
  std::uint32_t gpu_tdr_events = 0;
  std::string verdict_title;
  std::vector<IncidentRow> incidents;  // newest first
};

struct AppRankingRow {
  std::string app_name;
  std::uint32_t hang_count = 0;
  std::uint32_t crash_count = 0;
  std::uint32_t total_count = 0;
  std::optional<std::string> top_module;
  std::string latest_timestamp;
};

struct RecommendationRow {
  std::string severity;  // "critical", "warning" or "info"
  std::string title;
  std::string cause_summary;
  std::vector<std::string> steps;
  std::vector<std::string> commands;
};

struct TimelineRow {
  std::string timestamp;
  std::string channel;
  std::string summary;
};

struct LogFacts {
  std::uint32_t days = 1;  // the clamped period
  std::uint32_t bsod_count = 0;
  std::uint32_t app_hang_count = 0;
  std::uint32_t app_crash_count = 0;
  std::uint32_t precursor_count = 0;
  std::uint64_t minidump_count = 0;
  SuddenRebootFacts sudden_reboot;
  std::vector<AppRankingRow> app_rankings;
  std::vector<RecommendationRow> recommendations;
  std::vector<TimelineRow> timeline;  // newest first
};

struct RuleScanRow {
  std::string name;
  std::string safety;
  std::uint64_t reclaimable_bytes = 0;
  std::string resolved_path;
};

struct MemTestFacts {
  std::string state = "idle";
  std::string message = "테스트 대기 중";
  std::uint64_t allocated_mb = 0;
  std::uint64_t threads = 0;
  std::uint32_t current_pass = 0;
  std::uint32_t total_passes = 0;
  double progress_percent = 0.0;
  std::uint64_t error_count = 0;
};

}  // namespace zov::report
