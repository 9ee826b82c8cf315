#include "logs_mod/reliability.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "win_native/win_native.hpp"

namespace zov::logs {

std::vector<ReliabilityPoint> read_reliability_history() {
  auto rows = win_native::wmi_query("ROOT\\CIMV2",
                                    "SELECT SystemStabilityIndex, TimeGenerated FROM Win32_ReliabilityStabilityMetrics");
  if (!rows) return {};
  // (TimeGenerated as it came, index); rows missing either are dropped.
  std::vector<std::pair<std::string, double>> kept;
  for (const auto& row : rows.value()) {
    auto when = win_native::row_string(row, "TimeGenerated");
    auto index = win_native::row_f64(row, "SystemStabilityIndex");
    if (!when || !index) continue;
    kept.emplace_back(std::move(*when), *index);
  }
  // The CIM date text starts with the year, so the byte order is the time
  // order: newest first, cut to the newest 24, then oldest first.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (kept.size() > kReliabilityPoints) kept.resize(kReliabilityPoints);
  std::reverse(kept.begin(), kept.end());
  std::vector<ReliabilityPoint> out;
  for (const auto& [when, index] : kept) {
    // A text too short for the display form is dropped after the cut.
    if (auto shown = win_native::cim_datetime_to_display(when)) out.push_back({std::move(*shown), index});
  }
  return out;
}

}  // namespace zov::logs
