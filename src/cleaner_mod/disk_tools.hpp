// The folder explorer, the large-file finder and the duplicate finder: three
// background jobs on the slots exploreJob, largeFilesJob and duplicatesJob.
// Each starts at once, supersedes a run of its own kind, publishes while it
// runs and ends with one finish.
//
// Published lists are kept as a stable top-K while the work runs (O(K) per
// hit): the list is exactly what sorting everything found so far, largest
// first with ties in arrival order, and cutting it would give.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner_mod/disk_jobs.hpp"
#include "common/result.hpp"
#include "platform/fs.hpp"

namespace zov::cleaner {

// start_directory_scan: the listing itself runs on the worker, so a huge or
// slow folder never holds up the caller; the two failures are checked first.
Status start_directory_scan(const std::shared_ptr<DiskJobs>& jobs, std::string_view path, std::uint64_t limit);
// start_large_files_scan: never fails.
Status start_large_files_scan(const std::shared_ptr<DiskJobs>& jobs, std::uint64_t min_mb);
// start_duplicate_scan.
Status start_duplicate_scan(const std::shared_ptr<DiskJobs>& jobs, std::string_view path, std::uint64_t min_mb);

// The category label of a lower-cased extension.
std::string large_file_category(std::string_view ext);
// The existing folders among base\Downloads, Documents, Desktop and Videos.
std::vector<platform::fs::Path> collect_large_file_roots(const platform::fs::Path& base);
// The lower-cased extension without the dot ("" when none or not valid text).
std::string file_extension(const platform::fs::Path& p);
// Whole days from the last write to `now`; 0 for a write in the future.
std::uint64_t days_since(timeutil::Instant mtime, timeutil::Instant now);

using Digest = std::array<std::uint8_t, 32>;
// BLAKE3 of the first 8 KiB and, for a file above 16 KiB, the last 8 KiB.
std::optional<Digest> partial_file_hash(const platform::fs::Path& path, std::uint64_t size);
// BLAKE3 of the whole file in 64 KiB reads, as 64 lower-case hex digits;
// none when the file cannot be read or the flag is set.
std::optional<std::string> full_file_hash(const platform::fs::Path& path, const Cancel& cancel);

// The duplicate walk's listing test: not an error, not ".git", "target" or
// "node_modules" (lower-cased), not a reparse point.
bool keep_scan_child(const platform::fs::DirEntry& e);
void duplicate_walk_children_filter(const Cancel& cancel, std::vector<platform::fs::DirEntry>& listing);

// The duplicate finder narrows its candidates in three stages: the same
// size, then the same head and tail, then the same content.
struct DuplicateCandidate {
  std::uint64_t size = 0;
  platform::fs::Path path;
  timeutil::Instant mtime;  // the date text is made only for files that reach the last stage
};
using CandidateGroups = std::vector<std::vector<DuplicateCandidate>>;
// How a stage goes on: `next_group` is asked before each group, `cancel`
// before each file; `reading` is told each file the stage opens.
struct StagePace {
  std::function<bool()> next_group;
  const Cancel& cancel;
  std::function<void(const platform::fs::Path&)> reading;
};
// The second stage: each group of one size split by the digest of head and
// tail. A file that cannot be read and a second name of a file already taken
// (a hard link: same volume and file index) drop out; so does a group left
// with one file.
CandidateGroups split_by_head_and_tail(CandidateGroups same_size, const StagePace& pace);

// The three workers, run on the calling thread (the start commands run them
// on a detached thread of their own).
void directory_scan_thread(const std::shared_ptr<DiskJobs>& jobs, const platform::fs::Path& folder,
                           const JobTicket& ticket, std::uint64_t limit);
void large_files_thread(const std::shared_ptr<DiskJobs>& jobs, const std::vector<platform::fs::Path>& roots,
                        const JobTicket& ticket, std::uint64_t min_bytes);
void duplicate_scan_thread(const std::shared_ptr<DiskJobs>& jobs, const platform::fs::Path& root,
                           const JobTicket& ticket, std::uint64_t min_bytes);

// The largest `k` items by `key`, ties in insertion order: what a stable sort,
// largest first, and a cut after `k` would give.
template <class T, class Key>
class StableTopK {
 public:
  StableTopK(std::size_t k, Key key) : k_(k), key_(key) {}
  // Whether the list changed.
  bool add(T item) {
    const auto v = key_(item);
    if (items_.size() == k_ && (k_ == 0 || key_(items_.back()) >= v)) return false;
    auto at = items_.begin();
    while (at != items_.end() && key_(*at) >= v) ++at;
    items_.insert(at, std::move(item));
    if (items_.size() > k_) items_.pop_back();
    return true;
  }
  const std::vector<T>& items() const { return items_; }

 private:
  std::size_t k_;
  Key key_;
  std::vector<T> items_;
};

}  // namespace zov::cleaner
