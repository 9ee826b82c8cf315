// The report's facts from the parts that own them.
#pragma once

#include <vector>

#include "cleaner_mod/engine.hpp"
#include "report_mod/report_inputs.hpp"

namespace zov::report {

// One row per scanned rule, in the scan's order (largest reclaimable first).
std::vector<RuleScanRow> rule_scan_rows(const std::vector<cleaner::CleanRule>& rules);
// The synchronous rule scan, as the diagnostic report prints it.
std::vector<RuleScanRow> scan_rules_now();

}  // namespace zov::report
