#include "scheduler_mod/scheduled_run.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>

#include <fmt/format.h>

#include "cleaner_mod/engine.hpp"
#include "common/text.hpp"
#include "logs_mod/log_analysis.hpp"
#include "monitor/system_overview.hpp"
#include "platform/fs.hpp"
#include "repair_mod/sfc_summary.hpp"
#include "scheduler_mod/schedule.hpp"

namespace zov::scheduler {

namespace fs = std::filesystem;

SettingsAccess settings_access(std::shared_ptr<settings::SettingsStore> store) {
  SettingsAccess a;
  a.reports_dir = store->reports_dir;
  a.read = [store] { return settings::get_app_settings(*store); };
  a.record = [store](const std::function<void(settings::AppSettings&)>& change) {
    return settings::update_settings_locked(*store, change);
  };
  return a;
}

RunSources default_run_sources() {
  RunSources s;
  s.analyze_logs = [](std::uint32_t days) { return logs::analyze_event_logs(days); };
  s.load_rules = [] { return cleaner::load_rules(); };
  s.report.overview = [] { return monitor::collect_system_summary(); };
  s.report.logs = [](std::uint32_t days) { return logs::analyze_event_logs(days); };
  s.report.rule_scan = [] { return cleaner::quick_rule_scan(); };
  s.report.sfc = [] { return repair::read_sfc_cbs_report(); };
  return s;
}

CleanupTotals run_safe_cleanup(const std::vector<cleaner::RuleDef>& rules) {
  // Nothing cancels an unattended cleanup, and its progress reaches no one.
  const cleaner::Cancel never{false};
  // The run context needs these counters, but the totals are summed from the outcome of each rule.
  cleaner::Counter files{0}, bytes{0};
  cleaner::RunContext run{never, files, bytes};
  auto last_report = cleaner::Clock::now();
  CleanupTotals totals;
  for (const auto& rule : rules) {
    if (rule.safety != cleaner::kSafe) continue;
    // execute_rule refuses a folder built from an unset or empty variable,
    // a relative folder and a root before anything is deleted.
    const auto outcome = cleaner::execute_rule(rule, run, last_report);
    totals.deleted_items += outcome.deleted_items;
    totals.freed_bytes += outcome.freed_bytes;
  }
  return totals;
}

// The order is that of the paths, not of file times, so it relies on the stamps in the names from
// scheduled_report_path sorting by age. Other ".html" files in the folder are counted too and can
// be deleted.
void prune_scheduled_reports(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> reports;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() == ".html") reports.push_back(p);
  }
  // Besides saving work, this return keeps the unsigned subtraction below from wrapping. With 23
  // reports the excess is 3, and the first three in order go.
  if (reports.size() <= kKeptReports) return;
  std::sort(reports.begin(), reports.end());
  const std::size_t excess = reports.size() - kKeptReports;
  for (std::size_t i = 0; i < excess; ++i) {
    // A file that cannot be removed is left in place and the loop goes on to the next.
    std::error_code ignored;
    fs::remove(reports[i], ignored);
  }
}

fs::path scheduled_report_path(const fs::path& folder, timeutil::SysTime t) {
  return folder / platform::fs::path_from_text(
                      fmt::format("ZOV_AVODUZ_Auto_{}.html", timeutil::format_local(t, timeutil::kFileStamp)));
}

Result<settings::AppSettings> run_scheduled_tasks(const SettingsAccess& settings, const memtest::MemTestStatus& memtest,
                                             const std::vector<repair::RepairHistoryEntry>& history,
                                             const RunSources& sources) {
  const settings::AppSettings copy = settings.read();
  std::vector<std::string> parts;
  std::optional<std::string> report_path = copy.last_report_path;

  if (copy.task_log_check) {
    const auto a = sources.analyze_logs(kLogCheckDays);
    parts.push_back(fmt::format("로그 분석(돌연사 {}건·먹통 {}건·충돌 {}건)", a.sudden_reboot.silent_power_cut_count,
                                a.app_hang_count, a.app_crash_count));
  }
  if (copy.task_safe_clean) {
    const auto totals = run_safe_cleanup(sources.load_rules());
    parts.push_back(
        fmt::format("안전 정리({}개 항목 / {} 확보)", totals.deleted_items, text::format_size_mb_gb(totals.freed_bytes)));
  }
  if (copy.task_save_report) {
    std::error_code ignored;
    fs::create_directories(settings.reports_dir, ignored);
    const fs::path file = scheduled_report_path(settings.reports_dir, sources.clock->now());
    report::ReportRequest request;
    request.format = "html";
    request.output_path = platform::fs::path_text(file);
    request.include_overview = true;
    request.include_logs = true;
    request.include_cleaner = true;
    request.include_memtest = false;
    request.include_repairs = true;
    request.log_days = kLogCheckDays;
    auto saved = report::build_diagnostic_report(request, memtest, history, sources.report);
    if (!saved) {
      parts.push_back(fmt::format("리포트 저장 실패({})", saved.error()));
    } else {
      report_path = saved->saved_path;
      prune_scheduled_reports(settings.reports_dir);
      parts.emplace_back(kReportSaved);
    }
  }
  if (parts.empty()) parts.emplace_back(kNoTaskSelected);

  std::string summary;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) summary += kSummarySeparator;
    summary += parts[i];
  }
  const std::string finished = timeutil::format_local(sources.clock->now(), timeutil::kDateTime);
  // Recorded on the store's current settings: the user may have saved
  // other changes while the run was going on.
  return settings.record([&](settings::AppSettings& s) {
    s.last_run_at = finished;
    s.last_run_summary = summary;
    s.last_report_path = report_path;
  });
}

}  // namespace zov::scheduler
