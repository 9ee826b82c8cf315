// The event-log analysis: the System and Application events of the last days
// classified into a timeline with counts, an application ranking, the
// Kernel-Power 41 incidents with the sudden-reboot verdict, the crash dump
// files and the recommendations. Each stage is a function over plain data;
// analyze_event_logs runs them in order and never fails (query failures
// become warnings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logs_mod/event_access.hpp"
#include "logs_mod/log_records.hpp"

namespace zov::logs {

// The whole analysis. Lowers the calling thread's priority to below normal
// (not restored); run it on worker threads only.
LogAnalysis analyze_event_logs(std::uint32_t days);

// 0 becomes 1, above 90 becomes 90.
std::uint32_t clamp_days(std::uint32_t days);

// The queries, for a window in milliseconds. The System one is a structured
// query of several small selects (the event log service refuses a single
// XPath with that many expressions); together they select exactly the
// providers and event ids of the analysis.
std::string system_query(std::uint64_t window_ms);
std::string application_query(std::uint64_t window_ms);

// One System event classified (timeline entry; no cut-off applied).
TimelineEvent classify_system_event(const ParsedEvent& ev);
// One Application event (1000 or 1002) classified.
TimelineEvent classify_application_event(const ParsedEvent& ev);
// Named data "k=v" joined with ", "; else the values joined with " | "; else "".
std::string raw_details(const ParsedEvent& ev);

// Stable, newest first, unreadable times (0) last.
void sort_timeline(std::vector<TimelineEvent>& timeline);

struct TimelineCounts {
  std::uint32_t bsod = 0, app_hang = 0, app_crash = 0, precursor = 0;
};
TimelineCounts count_timeline(const std::vector<TimelineEvent>& sorted_timeline);
// Most troubled first, at most 20.
std::vector<AppRanking> rank_applications(const std::vector<TimelineEvent>& sorted_timeline);

// Kernel-Power 41.
Incident classify_kernel_power_41(const ParsedEvent& ev);
struct SystemCounters {
  std::uint32_t dump_creation_failures = 0, bad_block_events = 0, gpu_tdr_events = 0;
};
// Sorts the incidents, looks back before the five newest, reads the two
// registry flags and gives the verdict.
SuddenRebootStats complete_sudden_reboot_stats(std::vector<Incident> incidents, std::uint32_t days,
                                               const SystemCounters& counters);
// The verdict alone over finished counts (level, title, summary).
void set_verdict(SuddenRebootStats& stats, std::uint32_t days);

// Crash dump files: C:\Windows\Minidump, then %LOCALAPPDATA%\CrashDumps; the
// 40 with the newest modified text. `kernel_dumps` counts the kept files of
// the Minidump folder (user-mode application dumps are not blue screens).
struct DumpListing {
  std::vector<MinidumpFile> files;
  std::uint32_t kernel_dumps = 0;
};
DumpListing list_dump_listing();
std::vector<MinidumpFile> list_dump_files();

// The recommendations, 1 to 8, critical first. `kernel_dump_count` is the
// number of blue-screen dumps (files of C:\Windows\Minidump).
std::vector<Recommendation> build_log_recommendations(std::uint32_t days, const std::vector<TimelineEvent>& timeline,
                                                      const std::vector<AppRanking>& rankings,
                                                      std::uint32_t kernel_dump_count,
                                                      const SuddenRebootStats& stats);

// A bug-check code text as the stop code it names: "0x0000009f", "0x9F",
// "0x0000009f (0x3, ...)" (the parameters behind it are ignored), "1a"
// (hexadecimal letters), "159" (decimal digits alone: 0x9F). None when the
// text names no number.
std::optional<std::uint32_t> bugcheck_code_of(std::string_view text);

}  // namespace zov::logs
