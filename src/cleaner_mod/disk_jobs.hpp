// The background disk jobs: five slots (rule scan, folder explorer, clean,
// large files, duplicates), each with the progress record the front end
// polls, the current run's cancel flag, counters and generation, and the
// cached results of the last run of each kind. Nothing is pushed: the page
// polls get_cleaner_snapshot.
//
// A run is current while its slot's generation equals its ticket's; a new
// run raises the generation and sets the old run's flag, so every step,
// path and finish of a stale run is dropped. Each run gets counters of its
// own, carried in its ticket: a superseded worker never adds to the figures
// of the run after it. Every operation takes one lock at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cleaner_mod/engine.hpp"
#include "common/guarded.hpp"
#include "common/record.hpp"

namespace zov::cleaner {

struct JobProgress {
  std::string kind;
  bool running = false;
  bool cancelled = false;
  std::string title;
  std::string current_path;
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
  std::uint64_t files_processed = 0;
  std::uint64_t bytes_processed = 0;
  double elapsed_seconds = 0;
  std::optional<std::string> error;

  static constexpr auto fields() {
    using R = JobProgress;
    return rec::table("JobProgress", rec::field("kind", &R::kind), rec::field("running", &R::running),
                      rec::field("cancelled", &R::cancelled), rec::field("title", &R::title),
                      rec::field("currentPath", &R::current_path), rec::field("completed", &R::completed),
                      rec::field("total", &R::total), rec::field("filesProcessed", &R::files_processed),
                      rec::field("bytesProcessed", &R::bytes_processed),
                      rec::field("elapsedSeconds", &R::elapsed_seconds), rec::field("error", &R::error));
  }
};

struct CleanResult {
  bool dry_run = false;
  std::uint64_t total_freed_bytes = 0;
  std::uint64_t total_deleted_items = 0;
  std::uint64_t total_skipped_locked = 0;
  std::vector<CleanOutcome> outcomes;

  static constexpr auto fields() {
    using R = CleanResult;
    return rec::table("CleanResult", rec::field("dryRun", &R::dry_run),
                      rec::field("totalFreedBytes", &R::total_freed_bytes),
                      rec::field("totalDeletedItems", &R::total_deleted_items),
                      rec::field("totalSkippedLocked", &R::total_skipped_locked), rec::field("outcomes", &R::outcomes));
  }
};

// One child of the explored folder.
struct DirEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size_bytes = 0;
  // The path's exact form (platform::fs::exact_path_text), which a delete
  // request names it by; `path` is the display text.
  std::string exact_path;

  static constexpr auto fields() {
    using R = DirEntry;
    return rec::table("DirEntry", rec::field("name", &R::name), rec::field("path", &R::path),
                      rec::field("isDir", &R::is_dir), rec::field("sizeBytes", &R::size_bytes),
                      rec::field("exactPath", &R::exact_path));
  }
};

struct LargeFile {
  std::string name;
  std::string path;
  std::string ext;
  std::uint64_t size_bytes = 0;
  std::uint64_t days_since_modified = 0;
  std::string modified;
  std::string category_label;
  std::string exact_path;  // as in DirEntry

  static constexpr auto fields() {
    using R = LargeFile;
    return rec::table("LargeFile", rec::field("name", &R::name), rec::field("path", &R::path),
                      rec::field("ext", &R::ext), rec::field("sizeBytes", &R::size_bytes),
                      rec::field("daysSinceModified", &R::days_since_modified), rec::field("modified", &R::modified),
                      rec::field("categoryLabel", &R::category_label), rec::field("exactPath", &R::exact_path));
  }
};

struct DuplicateFile {
  std::string path;
  std::string name;
  std::string modified;
  std::string exact_path;  // as in DirEntry

  static constexpr auto fields() {
    using R = DuplicateFile;
    return rec::table("DuplicateFile", rec::field("path", &R::path), rec::field("name", &R::name),
                      rec::field("modified", &R::modified), rec::field("exactPath", &R::exact_path));
  }
};

struct DuplicateGroup {
  std::string hash_short;
  std::uint64_t size_bytes = 0;
  std::uint64_t wasted_bytes = 0;
  std::vector<DuplicateFile> files;

  static constexpr auto fields() {
    using R = DuplicateGroup;
    return rec::table("DuplicateGroup", rec::field("hashShort", &R::hash_short), rec::field("sizeBytes", &R::size_bytes),
                      rec::field("wastedBytes", &R::wasted_bytes), rec::field("files", &R::files));
  }
};

struct CleanerSnapshot {
  JobProgress scan_job;
  JobProgress explore_job;
  JobProgress clean_job;
  JobProgress large_files_job;
  JobProgress duplicates_job;
  std::vector<CleanRule> rules;
  std::string explore_path;
  std::vector<DirEntry> dir_entries;
  std::vector<LargeFile> large_files;
  std::vector<DuplicateGroup> duplicate_groups;
  std::optional<CleanResult> clean_result;

  static constexpr auto fields() {
    using R = CleanerSnapshot;
    return rec::table("CleanerSnapshot", rec::field("scanJob", &R::scan_job), rec::field("exploreJob", &R::explore_job),
                      rec::field("cleanJob", &R::clean_job), rec::field("largeFilesJob", &R::large_files_job),
                      rec::field("duplicatesJob", &R::duplicates_job), rec::field("rules", &R::rules),
                      rec::field("explorePath", &R::explore_path), rec::field("dirEntries", &R::dir_entries),
                      rec::field("largeFiles", &R::large_files), rec::field("duplicateGroups", &R::duplicate_groups),
                      rec::field("cleanResult", &R::clean_result));
  }
};

// What a started run carries: its generation, its cancel flag and its own
// counters (shared with the slot, which reads them for the snapshot).
struct JobTicket {
  std::uint64_t generation = 0;
  std::shared_ptr<Cancel> cancel;
  std::shared_ptr<Counter> files;
  std::shared_ptr<Counter> bytes;
};

class JobSlot {
 public:
  explicit JobSlot(std::string kind);
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  const std::string& kind() const { return kind_; }
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  // True while `ticket` is the current run and its flag is not set.
  bool current(const JobTicket& ticket) const;

  JobTicket begin(const std::string& title, std::uint64_t total);
  void set_current_path(std::uint64_t generation, std::string text);
  void set_step(std::uint64_t generation, std::uint64_t completed, std::uint64_t total, std::string text);
  void finish(std::uint64_t generation, std::uint64_t completed, std::uint64_t total, bool cancelled,
              std::optional<std::string> error);
  void cancel();
  JobProgress snapshot() const;

 private:
  const std::string kind_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::mutex cancel_mu_;
  std::shared_ptr<Cancel> cancel_flag_;
  mutable std::mutex counters_mu_;
  std::shared_ptr<Counter> files_;
  std::shared_ptr<Counter> bytes_;
  mutable std::mutex started_mu_;
  std::optional<Clock::time_point> started_at_;
  mutable std::mutex progress_mu_;
  JobProgress progress_;
};

struct DiskJobs {
  JobSlot scan_job{"scan_rules"};
  JobSlot explore_job{"explore_dir"};
  JobSlot clean_job{"clean"};
  JobSlot large_files_job{"large_files"};
  JobSlot duplicates_job{"duplicates"};
  Guarded<std::vector<CleanRule>> rules;
  Guarded<std::string> explore_path;
  Guarded<std::vector<DirEntry>> dir_entries;
  Guarded<std::vector<LargeFile>> large_files;
  Guarded<std::vector<DuplicateGroup>> duplicate_groups;
  Guarded<std::optional<CleanResult>> clean_result;
};

// Created once at start-up and never destroyed: detached workers may still
// hold it while the process exits.
std::shared_ptr<DiskJobs> new_disk_jobs();

CleanerSnapshot get_cleaner_snapshot(const DiskJobs& jobs);

// The run context of a slot's current run: its flag, its counters, and
// current-path reports into the slot while the generation is the ticket's.
struct SlotRun {
  SlotRun(JobSlot& slot, JobTicket ticket);
  JobTicket ticket;
  RunContext ctx;
};

// The ids requested, in document order; each matching rule once.
std::vector<RuleDef> select_rules_by_id(const std::vector<RuleDef>& rules, const std::vector<std::string>& ids);

// Starts a detached worker; when no thread can be started the run is
// finished at once with the error and the error is returned.
Status start_worker(JobSlot& slot, const JobTicket& ticket, std::uint64_t total, std::function<void()> body);

// The two rule jobs. The refusals are their texts while their slot runs.
Status start_cleaner_scan(const std::shared_ptr<DiskJobs>& jobs);
Status start_clean_execution(const std::shared_ptr<DiskJobs>& jobs, const std::vector<std::string>& rule_ids,
                             bool dry_run);

}  // namespace zov::cleaner
