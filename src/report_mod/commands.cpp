/*
 * Binds the two report exports to the command registry. Each handler assembles the sources its
 * report draws on from the live collectors and, for the diagnostic one, the feeds, then hands them
 * to the builder, which does the work and supplies the result.
 */
#include "report_mod/commands.hpp"

#include <string>

#include "monitor/system_overview.hpp"
#include "repair_mod/sfc_summary.hpp"
#include "report_mod/diagnostic_report.hpp"
#include "report_mod/repair_report.hpp"

namespace zov::report {
namespace {

struct DiagnosticArgs {
  ReportRequest request;
  static constexpr auto fields() {
    using R = DiagnosticArgs;
    return rec::table("DiagnosticArgs", rec::field("request", &R::request));
  }
};

struct RepairReportArgs {
  std::string format;
  static constexpr auto fields() {
    using R = RepairReportArgs;
    return rec::table("RepairReportArgs", rec::field("format", &R::format));
  }
};

monitor::SystemOverview overview() { return monitor::collect_system_summary(); }

}  // namespace

// The handlers hold their own copies of the shared pointer and the feeds, so both stay alive for
// as long as the handlers do. The pointer must not be null, since both dereference it.
void register_commands(cmd::Registry& reg, std::shared_ptr<repair::RepairHistory> history, ReportFeeds feeds) {
  reg.add<DiagnosticArgs>("export_diagnostic_report", cmd::Task, "리포트 생성 오류: {}",
                          [history, feeds](const DiagnosticArgs& a) {
                            const memtest::MemTestStatus memtest = feeds.memtest ? feeds.memtest() : memtest::MemTestStatus{};
                            // A refreshed copy, so the report is built without holding the history
                            // lock.
                            const auto entries = repair::get_repair_history(*history);
                            DiagnosticSources sources;
                            sources.overview = overview;
                            // Capturing by reference is enough because sources does not outlive
                            // this call.
                            sources.logs = [&](std::uint32_t days) {
                              if (feeds.logs) return feeds.logs(days);
                              logs::LogAnalysis none;
                              // The period is filled in even without a feed, because the section
                              // heading prints it.
                              none.days = days;
                              return none;
                            };
                            sources.rule_scan = [&] {
                              return feeds.rule_scan ? feeds.rule_scan() : std::vector<cleaner::CleanRule>{};
                            };
                            sources.sfc = repair::read_sfc_cbs_report;
                            return build_diagnostic_report(a.request, memtest, entries, sources);
                          });
  reg.add<RepairReportArgs>("export_repair_report", cmd::Task, "복구 리포트 저장 오류: {}",
                            [history](const RepairReportArgs& a) {
                              RepairReportSources sources;
                              sources.overview = overview;
                              sources.sfc = repair::read_sfc_cbs_report;
                              // The history itself is passed here, not a copy of its entries.
                              return build_repair_report(*history, a.format, sources);
                            });
}

}  // namespace zov::report
