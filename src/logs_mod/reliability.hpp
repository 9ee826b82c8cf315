// The reliability history: the newest records of Windows' stability index
// (WMI Win32_ReliabilityStabilityMetrics) as a short series, oldest first.
#pragma once

#include <string>
#include <vector>

#include "common/record.hpp"

namespace zov::logs {

inline constexpr std::size_t kReliabilityPoints = 24;

struct ReliabilityPoint {
  std::string timestamp;  // "MM-DD HH:MM" as the record's time reads, no time-zone conversion
  double index = 0;
  static constexpr auto fields() {
    using R = ReliabilityPoint;
    return rec::table("ReliabilityPoint", rec::field("timestamp", &R::timestamp), rec::field("index", &R::index));
  }
};

// One WMI query; blocking, run on a worker. Never fails: an unreadable WMI
// gives an empty list.
std::vector<ReliabilityPoint> read_reliability_history();

}  // namespace zov::logs
