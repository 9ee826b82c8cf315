// The repair history: the runs of repair actions since the program started,
// newest first, at most 30, in memory only. Entries of elevated runs point to
// their PowerShell transcript; every read refreshes them from it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/guarded.hpp"
#include "common/record.hpp"
#include "common/result.hpp"

namespace zov::repair {

inline constexpr std::size_t kMaxHistoryEntries = 30;
inline constexpr std::size_t kPreviewChars = 4000;

struct RepairHistoryEntry {
  std::string id;
  std::string action_id;
  std::string title;
  std::string timestamp;
  bool elevated = false;
  std::string status;  // "launched", "completed" or "failed"
  std::optional<std::string> log_file;
  std::string output_preview;

  static constexpr auto fields() {
    using R = RepairHistoryEntry;
    return rec::table("RepairHistoryEntry", rec::field("id", &R::id), rec::field("actionId", &R::action_id),
                      rec::field("title", &R::title), rec::field("timestamp", &R::timestamp),
                      rec::field("elevated", &R::elevated), rec::field("status", &R::status),
                      rec::field("logFile", &R::log_file), rec::field("outputPreview", &R::output_preview));
  }
};

struct RepairHistory {
  Guarded<std::vector<RepairHistoryEntry>> entries;  // newest first
};

// Puts the entry first and keeps the newest 30.
void record_history_entry(RepairHistory& history, RepairHistoryEntry entry);
// Refreshes the entries that have a transcript, under the lock, and answers a copy.
std::vector<RepairHistoryEntry> get_repair_history(RepairHistory& history);

// One transcript refresh: the preview and status an entry gets from the
// transcript's bytes, or none when the text is empty after trimming.
struct TranscriptView {
  std::string preview;
  bool completed;
};
std::optional<TranscriptView> read_transcript_tail(std::string_view bytes);

// The same view of a transcript of `size` bytes read through `read_range`
// (offset, length -> those bytes), reading only its end: enough for the
// last kPreviewChars characters and the white space after them (a window
// grown as needed, the whole file only when it must). A read that fails
// answers none. Transcripts of long runs grow large, and every history
// read refreshes them under the history lock.
using RangeReader = std::function<Result<std::string>(std::uint64_t offset, std::size_t length)>;
std::optional<TranscriptView> read_transcript_end(std::uint64_t size, const RangeReader& read_range);

}  // namespace zov::repair
