// The two report commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/command.hpp"
#include "repair_mod/repair_history.hpp"
#include "cleaner_mod/engine.hpp"
#include "logs_mod/log_records.hpp"
#include "memtest_mod/records.hpp"

namespace zov::report {

// What the diagnostic report takes from parts that live elsewhere in the
// program: the event-log analysis of a period, the rule scan and a copy of the
// RAM-test status. An empty member prints its
// section from empty figures.
struct ReportFeeds {
  std::function<logs::LogAnalysis(std::uint32_t days)> logs;
  std::function<std::vector<cleaner::CleanRule>()> rule_scan;
  std::function<memtest::MemTestStatus()> memtest;
};

// export_diagnostic_report {request} and export_repair_report {format}, on the pool.
void register_commands(cmd::Registry& reg, std::shared_ptr<repair::RepairHistory> history, ReportFeeds feeds);

}  // namespace zov::report
