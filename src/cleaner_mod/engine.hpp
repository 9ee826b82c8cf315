// The rule engine: evaluates a rule (finds its targets, measures them),
// executes it (finds the targets again and deletes them for good), measures
// folder trees with the parallel walker and deletes trees carefully
// (children first, read-only cleared, reparse points left alone, every
// failure counted and the first ten reported).
//
// Every function runs on the calling thread; a measuring walk uses a pool of
// two threads of its own for the time of the walk. Counters are shared
// atomics (a job's snapshot reads them while the work adds to them); the
// cancel flag is only read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner_mod/rules.hpp"
#include "common/record.hpp"
#include "platform/fs.hpp"

namespace zov::cleaner {

struct CleanRule {
  std::string id;
  std::string name;
  std::string category;
  std::uint8_t tier = 0;
  std::string reason_badge;
  std::string raw_path;
  std::string resolved_path;
  std::string action;
  std::string safety;
  std::string description;
  bool exists = false;
  std::uint64_t reclaimable_bytes = 0;
  std::uint64_t target_item_count = 0;
  std::optional<std::string> kept_note;

  static constexpr auto fields() {
    using R = CleanRule;
    return rec::table("CleanRule", rec::field("id", &R::id), rec::field("name", &R::name),
                      rec::field("category", &R::category), rec::field("tier", &R::tier),
                      rec::field("reasonBadge", &R::reason_badge), rec::field("rawPath", &R::raw_path),
                      rec::field("resolvedPath", &R::resolved_path), rec::field("action", &R::action),
                      rec::field("safety", &R::safety), rec::field("description", &R::description),
                      rec::field("exists", &R::exists), rec::field("reclaimableBytes", &R::reclaimable_bytes),
                      rec::field("targetItemCount", &R::target_item_count),
                      rec::field("keptNote", &R::kept_note));
  }
};

struct CleanOutcome {
  std::string id;
  std::string name;
  std::uint64_t deleted_items = 0;
  std::uint64_t freed_bytes = 0;
  std::uint64_t skipped_locked = 0;
  std::vector<std::string> errors;

  static constexpr auto fields() {
    using R = CleanOutcome;
    return rec::table("CleanOutcome", rec::field("id", &R::id), rec::field("name", &R::name),
                      rec::field("deletedItems", &R::deleted_items), rec::field("freedBytes", &R::freed_bytes),
                      rec::field("skippedLocked", &R::skipped_locked), rec::field("errors", &R::errors));
  }
};

using Cancel = std::atomic<bool>;
using Counter = std::atomic<std::uint64_t>;
using Clock = std::chrono::steady_clock;

// Where a long piece of work reports the path it is at, at most about seven
// times a second (the 150 ms gate). Empty: no reports.
using PathSink = std::function<void(const std::string&)>;

// What the deletes of one rule add up; owned by the caller.
struct DeleteTally {
  std::uint64_t freed = 0;
  std::uint64_t deleted = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> messages;  // the first ten failures, "{path}: {error}"
};

// The counters and the progress of one run.
struct RunContext {
  const Cancel& cancel;
  Counter& files;
  Counter& bytes;
  PathSink sink = {};
  // Where measuring records what it could not read ("{path}: {error}", the
  // first ten), so a dry run shows as skipped what the clean will skip.
  DeleteTally* unread = nullptr;
};

// True when at least 150 ms have passed since `last`; then `last` is now.
bool progress_gate(Clock::time_point& last);
// The same with the time taken as `now`.
bool progress_gate(Clock::time_point& last, Clock::time_point now);

// The prefix "\\?\" before a drive path ("C:\Temp" -> "\\?\C:\Temp") under
// Windows semantics; other texts, and every text under POSIX semantics,
// unchanged. Nothing is normalised.
std::string to_long_path(std::string_view path, platform::fs::PathSemantics semantics);
// The host's form of a path.
platform::fs::Path to_long_path(const platform::fs::Path& path);

// The folder a rule may act on: its path with the variables expanded, or
// none when a variable it names is unset or empty, or when the result is not
// an absolute path, is a drive or file-system root, or has a "." or ".."
// component. Such a rule does not exist and deletes nothing.
std::optional<std::string> usable_rule_path(std::string_view raw, platform::fs::PathSemantics semantics);

// The per-listing filter of every measuring walk: with the flag set the
// listing is emptied (the walk winds down); otherwise retain_scan_children.
void walk_children_filter(const Cancel& cancel, std::vector<platform::fs::DirEntry>& listing);
// Keeps the entries whose metadata could be read and that are not reparse points.
void retain_scan_children(std::vector<platform::fs::DirEntry>& listing);

// The size of the files of a tree (or of one file), counted into the run's
// counters; links and reparse points are never followed or counted.
std::uint64_t measure_dir_size(const platform::fs::Path& path, RunContext& run);

// What the rule would free.
CleanRule evaluate_rule(const RuleDef& rule, RunContext& run);
// evaluate_rule on each rule, in order, without progress.
std::vector<CleanRule> scan_all_rules(const std::vector<RuleDef>& rules, const Cancel& cancel, Counter& files,
                                      Counter& bytes);
// load_rules, scan_all_rules, then largest reclaimableBytes first (stable).
std::vector<CleanRule> quick_rule_scan();

// Deletes the rule's targets for good. `last_report` is the gate instant
// shared by the whole clean run.
CleanOutcome execute_rule(const RuleDef& rule, RunContext& run, Clock::time_point& last_report);

// Deletes one tree: children first, read-only cleared, reparse points left
// alone (neither deleted nor followed nor counted), failures counted into
// the tally with the first ten messages. Progress to the run's sink.
void delete_tree(const platform::fs::Path& path, RunContext& run, Clock::time_point& last_report,
                 DeleteTally& tally);

// Clears the read-only attribute of a path; errors are ignored.
void clear_readonly(const platform::fs::Path& path);

}  // namespace zov::cleaner
