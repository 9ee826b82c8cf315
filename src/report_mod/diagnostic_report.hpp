// The on-site PC diagnosis report: one Markdown document of up to five
// sections (system, event logs, cleanup scan, RAM test, SFC and repairs),
// saved as Markdown or as the HTML page that shows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"
#include "common/time_util.hpp"
#include "cleaner_mod/engine.hpp"
#include "logs_mod/log_records.hpp"
#include "memtest_mod/records.hpp"
#include "monitor/system_overview.hpp"
#include "repair_mod/repair_history.hpp"
#include "repair_mod/sfc_summary.hpp"
#include "report_mod/report_page.hpp"

namespace zov::report {

inline constexpr std::string_view kDiagnosticTitle = "ZOV_AVODUZ 현장 PC 진단 리포트";
inline constexpr std::string_view kOutputPathNulText = "리포트 저장 경로에 NUL 문자가 있어 저장할 수 없습니다.";

struct ReportRequest {
  std::string format;
  std::optional<std::string> output_path;
  bool include_overview = false;
  bool include_logs = false;
  bool include_cleaner = false;
  bool include_memtest = false;
  bool include_repairs = true;
  std::uint32_t log_days = 0;

  static constexpr auto fields() {
    using R = ReportRequest;
    return rec::table("ReportRequest", rec::field("format", &R::format), rec::field("outputPath", &R::output_path),
                      rec::field("includeOverview", &R::include_overview),
                      rec::field("includeLogs", &R::include_logs), rec::field("includeCleaner", &R::include_cleaner),
                      rec::field("includeMemtest", &R::include_memtest),
                      rec::defaulted("includeRepairs", &R::include_repairs), rec::field("logDays", &R::log_days));
  }
};

// Where the report's facts come from. Each is called only for the sections
// the request includes, in section order.
struct DiagnosticSources {
  std::function<monitor::SystemOverview()> overview;
  std::function<logs::LogAnalysis(std::uint32_t days)> logs;  // days already clamped to 1..90
  std::function<std::vector<cleaner::CleanRule>()> rule_scan;  // largest reclaimable first
  std::function<repair::SfcCbsSummary()> sfc;
  const timeutil::Clock* clock = &timeutil::system_clock();
};

// The facts a report prints, gathered.
struct DiagnosticFacts {
  std::optional<monitor::SystemOverview> overview;
  std::optional<logs::LogAnalysis> logs;
  std::optional<std::vector<cleaner::CleanRule>> rules;
  std::optional<memtest::MemTestStatus> memtest;
  std::optional<repair::SfcCbsSummary> sfc;  // with the history: section 5
  std::vector<repair::RepairHistoryEntry> history;
};

// 0 -> 1, above 90 -> 90.
std::uint32_t clamp_log_days(std::uint32_t days);

std::string compose_diagnostic_markdown(std::string_view generated, const DiagnosticFacts& facts);

// ZOV_AVODUZ_Report_{stamp}.{ext} in the report folder.
std::filesystem::path default_report_path(std::string_view stamp, std::string_view extension);

// The body shared by the command and the scheduled run. An outputPath whose
// trimmed text is not empty must be an absolute path without a NUL; null,
// absent, empty or only white space means the default path.
Result<ReportResult> build_diagnostic_report(const ReportRequest& request, const memtest::MemTestStatus& memtest,
                                             const std::vector<repair::RepairHistoryEntry>& history,
                                             const DiagnosticSources& sources);

}  // namespace zov::report
