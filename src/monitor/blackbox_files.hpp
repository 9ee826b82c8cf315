// The black box session files: "bb_<local start time>.jsonl", one compact
// sample a line (LF), "#SESSION_END" after a clean stop, trimmed to the last
// 600 samples whenever 660 are in the file, the 10 newest kept. The trim and
// the final marker of a trimmed file go through an atomic rewrite.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The largest a session file grows: 660 sample lines and the marker, with
// room for long process and GPU names. Readers read no more than this (the
// end of a larger file), whatever lies in the folder.
inline constexpr std::uint64_t kSessionFileReadCap = std::uint64_t{4} << 20;

// "<file>.tmp": the sibling a rewrite goes through.
std::filesystem::path session_tmp_path(const std::filesystem::path& session_file);

// Who is recording a session file: every recorder holds the writer's lock
// (SyncedFile::lock_exclusive) of its session file, and of the ".tmp"
// sibling while a rewrite replaces the file, from the creation to the clean
// stop. So a session is live, in whichever instance of the program records
// it, while the file or its sibling is locked (the sibling is asked first:
// during the move the lock passes from it to the file). After a crash of the
// program or the PC nothing holds the lock.
bool session_is_live(const std::filesystem::path& session_file);

// A session file as the folder lists it: a regular file (not a link, a
// folder, a pipe or a device) whose name ends in ".jsonl" exactly as the
// listing spells it, on every system (Windows matches names ignoring case,
// so the spelling is compared here, not by opening).
bool is_session_entry(const std::filesystem::directory_entry& entry);

// Replaces the file by the ring's lines (and the marker). The new content is
// written and forced to the disk under the writer's lock before it is moved
// over the file (a write or sync that fails never replaces it); any failure
// on the way deletes the sibling and leaves the file as it was. `previous_writer`, when given, is closed just before the
// move (Windows does not replace a file that is held open). `keep_open`, when
// given, receives the new file still open at its end and locked, to go on
// appending to; otherwise it is closed.
Status rewrite_session_atomically(const std::filesystem::path& session_file, const std::deque<std::string>& ring,
                                  bool with_end_marker, platform::SyncedFile* previous_writer = nullptr,
                                  platform::SyncedFile* keep_open = nullptr);

// Deletes ".tmp" leftovers and all but the 10 newest session files (by
// name), never `active_path` and never a session another instance records
// (nor the sibling it rewrites through). Never fails.
void prune_sessions(const std::filesystem::path& storage_dir, const std::filesystem::path& active_path);

// The two file steps a session log takes besides appending; tests inject
// failures. open_append answers the file locked.
struct SessionFileOps {
  std::function<Result<platform::SyncedFile>(const std::filesystem::path&)> open_append;
  std::function<Status(const std::filesystem::path&, const std::deque<std::string>&, bool, platform::SyncedFile*,
                       platform::SyncedFile*)>
      rewrite;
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
