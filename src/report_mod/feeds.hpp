// The report's facts from the parts that own them.
#pragma once

#include <vector>

#include "cleaner_mod/engine.hpp"
#include "logs_mod/log_records.hpp"
#include "memtest_mod/records.hpp"
#include "report_mod/report_inputs.hpp"

namespace zov::report {

// One row per scanned rule, in the scan's order (largest reclaimable first).
std::vector<RuleScanRow> rule_scan_rows(const std::vector<cleaner::CleanRule>& rules);
// The synchronous rule scan, as the diagnostic report prints it.
std::vector<RuleScanRow> scan_rules_now();

// What section 2 prints of an event-log analysis.
LogFacts log_facts(const logs::LogAnalysis& analysis);
// The event-log analysis of `days` (already clamped), as section 2 prints it.
LogFacts analyze_logs_now(std::uint32_t days);
// What section 4 prints of the RAM-test status.
MemTestFacts memtest_facts(const memtest::MemTestStatus& status);

}  // namespace zov::report
