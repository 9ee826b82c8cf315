/*
 * Translates the records of the cleaner, log and RAM-test modules into the report's own plain rows
 * and facts. The converters only copy, while the two functions ending in _now first run the scan
 * or analysis and then pass its result through the matching converter.
 */
#include "report_mod/feeds.hpp"

#include "logs_mod/log_analysis.hpp"

namespace zov::report {

std::vector<RuleScanRow> rule_scan_rows(const std::vector<cleaner::CleanRule>& rules) {
  std::vector<RuleScanRow> rows;
  rows.reserve(rules.size());
  // Filled by position, so the order here must follow the field order of RuleScanRow. Rules with
  // nothing to reclaim are kept too.
  for (const auto& r : rules) rows.push_back({r.name, r.safety, r.reclaimable_bytes, r.resolved_path});
  return rows;
}

std::vector<RuleScanRow> scan_rules_now() { return rule_scan_rows(cleaner::quick_rule_scan()); }

// Lists are copied whole and in their given order; no limit on rows is applied here.
LogFacts log_facts(const logs::LogAnalysis& a) {
  LogFacts f;
  f.days = a.days;
  f.bsod_count = a.bsod_count;
  f.app_hang_count = a.app_hang_count;
  f.app_crash_count = a.app_crash_count;
  f.precursor_count = a.precursor_count;
  // Only the number of dump files is carried over, not their details.
  f.minidump_count = a.minidumps.size();
  const auto& s = a.sudden_reboot;
  auto& o = f.sudden_reboot;
  o.kp41_count = s.kp41_count;
  o.silent_power_cut_count = s.silent_power_cut_count;
  o.hidden_bsod_count = s.hidden_bsod_count;
  o.auto_reboot_enabled = s.auto_reboot_enabled;
  o.fast_startup_enabled = s.fast_startup_enabled;
  o.dump_creation_failures = s.dump_creation_failures;
  o.bad_block_events = s.bad_block_events;
  o.gpu_tdr_events = s.gpu_tdr_events;
  o.verdict_title = s.verdict_title;
  for (const auto& i : s.incidents)
    o.incidents.push_back({i.timestamp, i.bugcheck_hex, i.power_button_timestamp, i.sleep_in_progress,
                           i.classification_label, i.last_active_event});
  for (const auto& r : a.app_rankings)
    f.app_rankings.push_back({r.app_name, r.hang_count, r.crash_count, r.total_count, r.top_module, r.latest_timestamp});
  // The severity is turned into text here, so users of the facts need not know the log module's
  // own type.
  for (const auto& r : a.recommendations)
    f.recommendations.push_back(
        {std::string(logs::to_text(r.severity)), r.title, r.cause_summary, r.steps, r.commands});
  for (const auto& e : a.timeline) f.timeline.push_back({e.timestamp, e.channel, e.summary});
  return f;
}

// The day count is passed on as given, without clamping.
LogFacts analyze_logs_now(std::uint32_t days) { return log_facts(logs::analyze_event_logs(days)); }

MemTestFacts memtest_facts(const memtest::MemTestStatus& s) {
  MemTestFacts f;
  f.state = s.state;
  f.message = s.message;
  f.allocated_mb = s.allocated_mb;
  f.threads = s.threads;
  f.current_pass = s.current_pass;
  f.total_passes = s.total_passes;
  f.progress_percent = s.progress_percent;
  f.error_count = s.error_count;
  return f;
}

}  // namespace zov::report
