/*
 * Binds the command name analyze_windows_logs to analyze_event_logs() as a background task,
 * passing on the requested number of days, which stays 0 unless the arguments set it.
 */
#include "logs_mod/commands.hpp"

#include "logs_mod/log_analysis.hpp"

namespace zov::logs {
namespace {

struct AnalyzeLogsArgs {
  std::uint32_t days = 0;
  static constexpr auto fields() {
    using R = AnalyzeLogsArgs;
    return rec::table("AnalyzeLogsArgs", rec::field("days", &R::days));
  }
};

}  // namespace

void register_commands(cmd::Registry& reg) {
  // The analysis lowers its worker's priority itself.
  reg.add<AnalyzeLogsArgs>("analyze_windows_logs", cmd::Task, "로그 분석 작업 오류: {}",
                           [](const AnalyzeLogsArgs& a) { return analyze_event_logs(a.days); });
}

}  // namespace zov::logs
