// The busiest processes of the overview page and the guarded kill, both on the
// shared handle. The protection rule keeps the core of the system (and this
// program itself) out of reach of the kill.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"
#include "monitor/shared_system_info.hpp"

namespace zov::monitor {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;
  float cpu_usage = 0.0f;  // percent of the whole machine, 0..100
  std::uint64_t memory_bytes = 0;
  std::string status = "Run";
  bool is_protected = false;

  static constexpr auto fields() {
    using R = ProcessInfo;
    return rec::table("ProcessInfo", rec::field("pid", &R::pid), rec::field("name", &R::name),
                      rec::field("cpuUsage", &R::cpu_usage), rec::field("memoryBytes", &R::memory_bytes),
                      rec::field("status", &R::status), rec::field("isProtected", &R::is_protected));
  }
};

// How long a kill waits for the process to end after SIGKILL. The kill runs on
// the main thread under the shared lock, so this bounds how long the window
// (and any telemetry poll) can be held up.
inline constexpr std::chrono::milliseconds kKillWait{2000};

// The family a process belongs to, as the table saw it: a pid's entry
// (name and parent), or none when the table does not hold it.
using ProcessLookup = std::function<const platform::ProcessEntry*(std::uint32_t)>;

// The one protection rule. Protected: pid 0..4; one of the 18 core names
// after trimming and full lower-casing, or this program's Linux name
// "zov-avoduz" (on either system); this program itself (its pid); and every
// process this program, or another copy of it, started, at any depth (the
// page's renderer, the web view's helpers). Only the process itself is
// judged by the core names and pids: everything descends from one of them.
bool is_protected_process(const platform::ProcessEntry& process, std::uint32_t self_pid, const ProcessLookup& lookup);
// By pid and name alone (no family known): the same rule without parents.
bool is_protected_process(std::uint32_t pid, std::string_view name);
bool is_protected_process(std::uint32_t pid, std::string_view name, std::uint32_t self_pid);

ProcessInfo map_process_row(const platform::ProcessEntry& process, std::uint64_t cpu_count);
ProcessInfo map_process_row(const platform::ProcessEntry& process, std::uint64_t cpu_count, std::uint32_t self_pid,
                            const ProcessLookup& lookup);
// One row per table entry, in the table's order (ascending pid), nothing
// filtered out; the family is looked up in the same table.
std::vector<ProcessInfo> collect_process_rows(const std::vector<platform::ProcessEntry>& table, std::uint64_t cpu_count);

// True when sortBy is exactly "cpu" ignoring ASCII case.
bool sorts_by_cpu(std::string_view sort_by);
// Stable, descending: by cpu then memory, or by memory then cpu. A CPU value
// that is not a number ranks below every measured one (and equal to another
// such value), which keeps the order strict and weak.
void sort_process_rows(std::vector<ProcessInfo>& rows, std::string_view sort_by);
// limit raised to 5 and lowered to 50.
std::uint64_t clamp_process_limit(std::uint64_t limit);

// Refreshes every process under the shared lock, then sorts and cuts.
std::vector<ProcessInfo> top_processes(SharedSystemInfo& shared, std::string_view sort_by, std::uint64_t limit);

// The answer to a kill the table aimed at `name` (PID `pid`).
Result<std::string> kill_outcome_answer(platform::KillOutcome outcome, std::string_view name, std::uint32_t pid);

// The Korean success sentence, or one of the four failure sentences.
Result<std::string> kill_process_by_pid(SharedSystemInfo& shared, std::uint32_t pid);

}  // namespace zov::monitor
