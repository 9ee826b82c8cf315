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

// This program's file names: the Windows one stands among the core names,
// the Linux one beside it. Either names another copy of this program.
constexpr std::array<std::string_view, 2> kProgramNames = {"zov-avoduz.exe", "zov-avoduz"};

// How far up a family is followed: deeper chains do not occur, and a
// circle of stale parents ends here.
constexpr int kMaxAncestors = 64;

float cpu_rank(float v) { return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v; }

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Stable, descending: by cpu then memory, or by memory then cpu.
template <class T, class Cpu, class Mem>
void sort_by_rule(std::vector<T>& rows, bool by_cpu, Cpu cpu, Mem mem) {
  if (by_cpu) {
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
      const float ca = cpu_rank(cpu(a)), cb = cpu_rank(cpu(b));
      if (ca != cb) return ca > cb;
      return mem(a) > mem(b);
    });
  } else {
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
      if (mem(a) != mem(b)) return mem(a) > mem(b);
      return cpu_rank(cpu(a)) > cpu_rank(cpu(b));
    });
  }
}

// A process's share of the whole machine, capped at 100 (a NaN stays NaN).
float machine_share(float cpu_usage, std::uint64_t cpu_count) {
  const float share = cpu_usage / static_cast<float>(std::max<std::uint64_t>(cpu_count, 1));
  return share > 100.0f ? 100.0f : share;
}

}  // namespace

namespace {

template <std::size_t N>
bool name_in(std::string_view name, const std::array<std::string_view, N>& names) {
  const std::string_view trimmed = text::trim(name);
  // The usual case, compared in place: an ASCII name lower-cases letter by letter.
  if (all_ascii(trimmed)) {
    for (std::string_view p : names)
      if (text::iequals_ascii(trimmed, p)) return true;
    return false;
  }
  const std::string lowered = text::unicode_lower(trimmed);
  return std::find(names.begin(), names.end(), lowered) != names.end();
}

bool is_this_program(std::uint32_t pid, std::string_view name, std::uint32_t self_pid) {
  // Elsewhere than on Windows this program's pid may carry another name
  // (a renamed copy, a test binary): the pid keeps it protected all the same.
  return pid == self_pid || name_in(name, kProgramNames);
}

bool protected_by_itself(std::uint32_t pid, std::string_view name, std::uint32_t self_pid) {
  return pid <= 4 || is_this_program(pid, name, self_pid) || name_in(name, kProtectedNames);
}

}  // namespace

bool is_protected_process(std::uint32_t pid, std::string_view name) {
  return is_protected_process(pid, name, platform::current_pid());
}

bool is_protected_process(std::uint32_t pid, std::string_view name, std::uint32_t self_pid) {
  return protected_by_itself(pid, name, self_pid);
}

bool is_protected_process(const platform::ProcessEntry& process, std::uint32_t self_pid, const ProcessLookup& lookup) {
  if (protected_by_itself(process.pid, process.name, self_pid)) return true;
  // Killing what this program started takes it apart from inside (its page
  // goes blank when the renderer ends): the family is followed upwards.
  std::uint32_t parent = process.parent_pid;
  for (int depth = 0; depth < kMaxAncestors && parent > 1; ++depth) {
    if (parent == self_pid) return true;
    const platform::ProcessEntry* up = lookup ? lookup(parent) : nullptr;
    if (!up) return false;
    if (is_this_program(up->pid, up->name, self_pid)) return true;
    if (up->parent_pid == parent) return false;
    parent = up->parent_pid;
  }
  return false;
}

ProcessInfo map_process_row(const platform::ProcessEntry& process, std::uint64_t cpu_count) {
  return map_process_row(process, cpu_count, platform::current_pid(), {});
}

ProcessInfo map_process_row(const platform::ProcessEntry& process, std::uint64_t cpu_count, std::uint32_t self_pid,
                            const ProcessLookup& lookup) {
  ProcessInfo row;
  row.pid = process.pid;
  row.name = text::to_valid_utf8(process.name);
  row.cpu_usage = machine_share(process.cpu_usage, cpu_count);
  row.memory_bytes = process.memory_bytes;
  platform::ProcessEntry judged = process;
  judged.name = row.name;
  row.is_protected = is_protected_process(judged, self_pid, lookup);
  return row;
}

namespace {

// The entry of a pid in a table kept in ascending pid order.
ProcessLookup lookup_in(const std::vector<platform::ProcessEntry>& table) {
  return [&table](std::uint32_t pid) -> const platform::ProcessEntry* {
    auto it = std::lower_bound(table.begin(), table.end(), pid,
                               [](const platform::ProcessEntry& e, std::uint32_t p) { return e.pid < p; });
    return it != table.end() && it->pid == pid ? &*it : nullptr;
  };
}

}  // namespace

std::vector<ProcessInfo> collect_process_rows(const std::vector<platform::ProcessEntry>& table,
                                              std::uint64_t cpu_count) {
  const std::uint32_t self = platform::current_pid();
  const ProcessLookup lookup = lookup_in(table);
  std::vector<ProcessInfo> rows;
  rows.reserve(table.size());
  for (const auto& p : table) rows.push_back(map_process_row(p, cpu_count, self, lookup));
  return rows;
}

bool sorts_by_cpu(std::string_view sort_by) { return text::iequals_ascii(sort_by, "cpu"); }

void sort_process_rows(std::vector<ProcessInfo>& rows, std::string_view sort_by) {
  sort_by_rule(
      rows, sorts_by_cpu(sort_by), [](const ProcessInfo& r) { return r.cpu_usage; },
      [](const ProcessInfo& r) { return r.memory_bytes; });
}

std::uint64_t clamp_process_limit(std::uint64_t limit) { return std::clamp<std::uint64_t>(limit, 5, 50); }

std::vector<ProcessInfo> top_processes(SharedSystemInfo& shared, std::string_view sort_by, std::uint64_t limit) {
  // Ranked on the figures alone; rows (with their names) are made only for
  // the processes that are kept. The order is that of sort_process_rows on
  // every row. The lock is held across the refresh and the ranking of what
  // it refreshed (a few microseconds beyond the refresh itself).
  struct Ranked {
    float cpu;
    std::uint64_t memory;
    std::uint32_t index;
  };
  const std::uint32_t self = platform::current_pid();
  std::vector<ProcessInfo> rows;
  std::lock_guard lock(shared.mu);
  shared.info.refresh_processes();
  const std::uint64_t cpu_count = std::max<std::uint64_t>(shared.info.cpus().size(), 1);
  const auto& table = shared.info.processes();
  std::vector<Ranked> ranked;
  ranked.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i)
    ranked.push_back({machine_share(table[i].cpu_usage, cpu_count), table[i].memory_bytes, static_cast<std::uint32_t>(i)});
  sort_by_rule(
      ranked, sorts_by_cpu(sort_by), [](const Ranked& r) { return r.cpu; }, [](const Ranked& r) { return r.memory; });
  const auto n = std::min<std::uint64_t>(clamp_process_limit(limit), ranked.size());
  rows.reserve(n);
  const ProcessLookup lookup = lookup_in(table);
  for (std::uint64_t k = 0; k < n; ++k) rows.push_back(map_process_row(table[ranked[k].index], cpu_count, self, lookup));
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
  const platform::ProcessEntry target = *shared.info.process(pid);
  const std::string& name = target.name;
  // The family as it is now: each ancestor looked at afresh (the table may
  // not have been listed in full, or not lately).
  const ProcessLookup lookup = [&shared](std::uint32_t p) -> const platform::ProcessEntry* {
    return shared.info.refresh_process(p) ? shared.info.process(p) : nullptr;
  };
  if (is_protected_process(target, platform::current_pid(), lookup))
    return fail(fmt::format("'{}'는 보호된 Windows 핵심 프로세스입니다.", name));
  return kill_outcome_answer(shared.info.kill_process(pid, kKillWait), name, pid);
}

}  // namespace zov::monitor
