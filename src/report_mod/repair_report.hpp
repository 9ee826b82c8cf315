// The repair report: the target PC, the system-file checker's last run and
// the newest repair runs, as Markdown or as the HTML page that shows it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time_util.hpp"
#include "monitor/system_overview.hpp"
#include "repair_mod/repair_history.hpp"
#include "repair_mod/sfc_summary.hpp"
#include "report_mod/report_page.hpp"

namespace zov::report {

inline constexpr std::string_view kRepairReportTitle = "ZOV_AVODUZ 시스템 복구 처리 결과 리포트";

struct RepairReportSources {
  std::function<monitor::SystemOverview()> overview;
  std::function<repair::SfcCbsSummary()> sfc;
  const timeutil::Clock* clock = &timeutil::system_clock();
};

std::string compose_repair_markdown(std::string_view generated, const monitor::SystemOverview& overview,
                                    const repair::SfcCbsSummary& sfc,
                                    const std::vector<repair::RepairHistoryEntry>& history);

// Gathers the overview, the SFC summary and the refreshed history (in that
// order), writes ZOV_AVODUZ_RepairReport_{stamp}.{ext} into the report
// folder and answers it; fails only with "복구 리포트 저장 실패: {}".
Result<ReportResult> build_repair_report(repair::RepairHistory& history, std::string_view format,
                                         const RepairReportSources& sources);

}  // namespace zov::report
