/*
 * Connects the diagnosis to the system's readers. Each source is a callable that reads only when
 * it is called, so building the sources reads nothing, and the log source runs its analysis
 * through digest_of to keep just what the prompt quotes.
 */
#include "ai_mod/ollama.hpp"
#include "logs_mod/log_analysis.hpp"

namespace zov::ai {

LogDigest digest_of(const logs::LogAnalysis& a) {
  LogDigest d;
  d.days = a.days;
  d.bsod_count = a.bsod_count;
  d.app_hang_count = a.app_hang_count;
  d.app_crash_count = a.app_crash_count;
  d.precursor_count = a.precursor_count;
  // Both lists keep the order the analysis gave them; nothing is sorted again here.
  for (const auto& r : a.app_rankings) d.app_rankings.push_back({r.app_name, r.hang_count, r.crash_count, r.top_module});
  for (const auto& e : a.timeline) d.timeline.push_back({e.timestamp, e.channel, e.event_id, e.summary});
  return d;
}

DiagnosisSources system_sources() {
  DiagnosisSources s;
  s.overview = [] { return monitor::collect_system_summary(); };
  s.log_analysis = [](std::uint32_t days) { return digest_of(logs::analyze_event_logs(days)); };
  s.reliability = [] { return logs::read_reliability_history(); };
  s.posture = [] { return monitor::query_security_posture(); };
  s.disks = [] { return monitor::query_physical_disks(); };
  return s;
}

}  // namespace zov::ai
