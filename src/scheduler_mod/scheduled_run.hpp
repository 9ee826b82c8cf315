// The run of the automatic checks, shared by the scheduler thread and
// run_scheduled_tasks_now: the selected tasks (the 7-day event-log check,
// the cleanup with the rules marked safe, the HTML diagnostic report into the
// scheduled reports folder, pruned to the newest 20), then the last-run
// fields recorded in the stored settings under the store's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cleaner_mod/rules.hpp"
#include "common/result.hpp"
#include "common/time_util.hpp"
#include "logs_mod/log_records.hpp"
#include "repair_mod/repair_history.hpp"
#include "report_mod/diagnostic_report.hpp"
#include "settings_mod/settings.hpp"

namespace zov::scheduler {

inline constexpr std::string_view kNoTaskSelected = "선택된 자동 점검 항목이 없습니다";
inline constexpr std::string_view kReportSaved = "HTML 진단 리포트 저장 완료";
inline constexpr std::string_view kSummarySeparator = " · ";
inline constexpr std::uint32_t kLogCheckDays = 7;
inline constexpr std::size_t kKeptReports = 20;

// The settings store as a run uses it: a copy of the current settings, and
// the locked update that edits the stored record, saves the file while the
// lock is held and answers the stored record (or the save's failure text).
struct SettingsAccess {
  std::function<settings::AppSettings()> read;
  std::function<Result<settings::AppSettings>(const std::function<void(settings::AppSettings&)>&)> record;
  std::filesystem::path reports_dir;
};

// The store's own functions over `store`.
SettingsAccess settings_access(std::shared_ptr<settings::SettingsStore> store);

// Where a run's facts come from; the defaults are the real ones.
struct RunSources {
  std::function<logs::LogAnalysis(std::uint32_t days)> analyze_logs;
  std::function<std::vector<cleaner::RuleDef>()> load_rules;
  report::DiagnosticSources report;
  const timeutil::Clock* clock = &timeutil::system_clock();
};
RunSources default_run_sources();

struct CleanupTotals {
  std::uint64_t deleted_items = 0;
  std::uint64_t freed_bytes = 0;
};

// Every rule whose safety is exactly "safe", in order, deleted for good as
// the clean run does: a rule whose folder names an unset or empty variable,
// or is not an absolute folder below a root, deletes nothing.
CleanupTotals run_safe_cleanup(const std::vector<cleaner::RuleDef>& rules);

// Of the folder's files with the extension exactly "html", all but the last
// 20 by path are deleted; errors are ignored.
void prune_scheduled_reports(const std::filesystem::path& folder);

// The report file of a run started at `t`: ZOV_AVODUZ_Auto_{stamp}.html.
std::filesystem::path scheduled_report_path(const std::filesystem::path& folder, timeutil::SysTime t);

// One run. Answers the stored settings after the record, or the save's text.
Result<settings::AppSettings> run_scheduled_tasks(const SettingsAccess& settings, const memtest::MemTestStatus& memtest,
                                             const std::vector<repair::RepairHistoryEntry>& history,
                                             const RunSources& sources);

}  // namespace zov::scheduler
