#include "monitor/processes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/text.hpp"

namespace zov::monitor {

namespace {

constexpr std::array<std::string_view, 18> kProtectedNames = {
    "system",         "idle",          "registry",       "smss.exe",           "csrss.exe",
    "lsass.exe",      "dwm.exe",       "sihost.exe",     "wininit.exe",        "svchost.exe",
    "services.exe",   "winlogon.exe",  "explorer.exe",   "taskhostw.exe",      "zov-avoduz.exe",
    "fontdrvhost.exe", "memory compression", "system idle process",
};

float cpu_rank(float v) { return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v; }

}  // namespace

bool is_protected_process(std::uint32_t pid, std::string_view name) {
  if (pid <= 4) return true;
  // Elsewhere than on Windows this program's name is not "zov-avoduz.exe";
  // its own pid keeps it protected all the same.
  if (pid == platform::current_pid()) return true;
  const std::string lowered = text::unicode_lower(text::trim(name));
  return std::find(kProtectedNames.begin(), kProtectedNames.end(), lowered) != kProtectedNames.end();
}

ProcessInfo map_process_row(const platform::ProcessEntry& process, std::uint64_t cpu_count) {
  ProcessInfo row;
  row.pid = process.pid;
  row.name = text::to_valid_utf8(process.name);
  const float share = process.cpu_usage / static_cast<float>(std::max<std::uint64_t>(cpu_count, 1));
  row.cpu_usage = share > 100.0f ? 100.0f : share;  // a NaN stays NaN (written as null)
  row.memory_bytes = process.memory_bytes;
  row.is_protected = is_protected_process(process.pid, row.name);
  return row;
}

std::vector<ProcessInfo> collect_process_rows(const std::vector<platform::ProcessEntry>& table,
                                              std::uint64_t cpu_count) {
  std::vector<ProcessInfo> rows;
  rows.reserve(table.size());
  for (const auto& p : table) rows.push_back(map_process_row(p, cpu_count));
  return rows;
}

bool sorts_by_cpu(std::string_view sort_by) { return text::iequals_ascii(sort_by, "cpu"); }

void sort_process_rows(std::vector<ProcessInfo>& rows, std::string_view sort_by) {
  if (sorts_by_cpu(sort_by)) {
    std::stable_sort(rows.begin(), rows.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
      const float ca = cpu_rank(a.cpu_usage), cb = cpu_rank(b.cpu_usage);
      if (ca != cb) return ca > cb;
      return a.memory_bytes > b.memory_bytes;
    });
  } else {
    std::stable_sort(rows.begin(), rows.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
      if (a.memory_bytes != b.memory_bytes) return a.memory_bytes > b.memory_bytes;
      return cpu_rank(a.cpu_usage) > cpu_rank(b.cpu_usage);
    });
  }
}

std::uint64_t clamp_process_limit(std::uint64_t limit) { return std::clamp<std::uint64_t>(limit, 5, 50); }

std::vector<ProcessInfo> top_processes(SharedSystemInfo& shared, std::string_view sort_by, std::uint64_t limit) {
  std::vector<ProcessInfo> rows;
  {
    std::lock_guard lock(shared.mu);
    shared.info.refresh_processes();
    const std::uint64_t cpu_count = std::max<std::uint64_t>(shared.info.cpus().size(), 1);
    rows = collect_process_rows(shared.info.processes(), cpu_count);
  }
  // Sorting works on the copy: the lock guards only the handle.
  sort_process_rows(rows, sort_by);
  const auto n = clamp_process_limit(limit);
  if (rows.size() > n) rows.resize(n);
  return rows;
}

Result<std::string> kill_outcome_answer(platform::KillOutcome outcome, std::string_view name, std::uint32_t pid) {
  switch (outcome) {
    case platform::KillOutcome::Ended:
    // SIGKILL is delivered and cannot be caught or undone; a process still in
    // the kernel after the wait ends as soon as it leaves it.
    case platform::KillOutcome::SignalledRunning:
      return fmt::format("{} (PID {}) 종료 요청을 완료했습니다.", name, pid);
    // Ended (or its pid handed to another process) between the refresh and the kill.
    case platform::KillOutcome::Gone:
      return fail(fmt::format("PID {} 프로세스를 찾을 수 없습니다.", pid));
    default:
      return fail(fmt::format("{} (PID {}) 종료 실패 — 관리자 권한이 필요할 수 있습니다.", name, pid));
  }
}

Result<std::string> kill_process_by_pid(SharedSystemInfo& shared, std::uint32_t pid) {
  if (pid <= 4) return fail("시스템 핵심 프로세스는 종료할 수 없습니다.");
  std::lock_guard lock(shared.mu);
  if (!shared.info.refresh_process(pid)) return fail(fmt::format("PID {} 프로세스를 찾을 수 없습니다.", pid));
  const std::string name = shared.info.process(pid)->name;
  if (is_protected_process(pid, name)) return fail(fmt::format("'{}'는 보호된 Windows 핵심 프로세스입니다.", name));
  return kill_outcome_answer(shared.info.kill_process(pid, kKillWait), name, pid);
}

}  // namespace zov::monitor
