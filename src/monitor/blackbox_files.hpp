// The black box session files: "bb_<local start time>.jsonl", one compact
// sample a line (LF), "#SESSION_END" after a clean stop, trimmed to the last
// 600 samples whenever 660 are in the file, the 10 newest kept. The trim and
// the final marker of a trimmed file go through an atomic rewrite.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/synced_file.hpp"

namespace zov::monitor {

inline constexpr std::string_view kSessionEndMarker = "#SESSION_END";
inline constexpr std::string_view kSessionRotatedMarker = "#SESSION_ROTATED";
inline constexpr std::size_t kSessionRingCapacity = 600;
inline constexpr std::size_t kSessionTrimAt = 660;
inline constexpr std::size_t kSessionsKept = 10;

// "<file>.tmp": the sibling a rewrite goes through.
std::filesystem::path session_tmp_path(const std::filesystem::path& session_file);

// Replaces the file by the ring's lines (and the marker). The new content is
// written, forced to the disk and closed before it is moved over the file;
// any failure on the way deletes the sibling and leaves the file as it was.
Status rewrite_session_atomically(const std::filesystem::path& session_file, const std::deque<std::string>& ring,
                                  bool with_end_marker);

// Deletes ".tmp" leftovers and all but the 10 newest ".jsonl" files (by
// name), never `active_path`. Never fails.
void prune_sessions(const std::filesystem::path& storage_dir, const std::filesystem::path& active_path);

// The two file steps a session log takes besides appending; tests inject failures.
struct SessionFileOps {
  std::function<Result<platform::SyncedFile>(const std::filesystem::path&)> open_append;
  std::function<Status(const std::filesystem::path&, const std::deque<std::string>&, bool)> rewrite;
};
SessionFileOps real_session_file_ops();

// What the recorder thread keeps for its session file, without threads or
// clocks: every appended line is written and forced to the disk, the ring
// holds the last 600 lines, and the file is trimmed at 660.
class SessionLog {
 public:
  SessionLog(std::filesystem::path path, platform::SyncedFile file, SessionFileOps ops = real_session_file_ops());

  // One sample line (without line feed). Write errors are ignored: the line
  // stays in the ring and a later trim puts it back into the file. While the
  // file has no writer (a reopen failed), every line rewrites it from the ring.
  void append(std::string line);
  // Ends the file with the marker. A file of more than 600 lines is
  // rewritten to the ring with the marker; when a step fails the other way
  // is tried, so a clean stop is not taken for a crash. Answers whether the
  // marker reached the file.
  bool finish();

  std::size_t lines_in_file() const { return lines_in_file_; }
  const std::deque<std::string>& ring() const { return ring_; }
  bool has_writer() const { return file_.is_open(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool append_marker_to_file();
  void trim();

  std::filesystem::path path_;
  platform::SyncedFile file_;
  SessionFileOps ops_;
  std::deque<std::string> ring_;
  std::size_t lines_in_file_ = 0;
};

}  // namespace zov::monitor
