#include "report_mod/feeds.hpp"

namespace zov::report {

std::vector<RuleScanRow> rule_scan_rows(const std::vector<cleaner::CleanRule>& rules) {
  std::vector<RuleScanRow> rows;
  rows.reserve(rules.size());
  for (const auto& r : rules) rows.push_back({r.name, r.safety, r.reclaimable_bytes, r.resolved_path});
  return rows;
}

std::vector<RuleScanRow> scan_rules_now() { return rule_scan_rows(cleaner::quick_rule_scan()); }

}  // namespace zov::report
