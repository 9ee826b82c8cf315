/*
 * Keeps a session file bounded while it grows and ends it with a marker. Each line goes to the
 * file and to an in-memory ring; once the file is long enough, it is replaced by the ring's
 * content through a temporary sibling. Failures along the way leave the ring intact, so a later
 * rewrite can restore lines the file missed. SessionLog reaches reopening and rewriting through
 * SessionFileOps, while pruning works on the directory by itself.
 */
#include "monitor/blackbox_files.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/env.hpp"

namespace zov::monitor {

namespace fs = std::filesystem;
using platform::SyncedFile;

fs::path session_tmp_path(const fs::path& session_file) {
  fs::path tmp = session_file;
  tmp += ".tmp";
  return tmp;
}

Status rewrite_session_atomically(const fs::path& session_file, const std::deque<std::string>& ring,
                                  bool with_end_marker) {
  const fs::path tmp = session_tmp_path(session_file);
  auto opened = SyncedFile::open(tmp, SyncedFile::Mode::Truncate);
  if (!opened) return fail(fmt::format("임시 블랙박스 파일 열기 실패: {}", opened.error()));
  SyncedFile file = std::move(opened).value();

  // Closes before removing, since Windows generally refuses to delete a file held open without
  // delete sharing.
  auto abandon = [&](const std::string& why) {
    (void)file.close();
    std::error_code ec;
    fs::remove(tmp, ec);
    return fail(fmt::format("임시 블랙박스 쓰기 실패: {}", why));
  };

  std::string content;
  // Each line costs one extra byte for its line feed; the 12-character marker adds 13. Two lines
  // of 100 bytes with the marker reserve 2 x 101 + 13 = 215.
  std::size_t size = with_end_marker ? kSessionEndMarker.size() + 1 : 0;
  for (const auto& line : ring) size += line.size() + 1;
  content.reserve(size);
  for (const auto& line : ring) {
    content += line;
    content += '\n';
  }
  if (with_end_marker) {
    content += kSessionEndMarker;
    content += '\n';
  }
  // A short or unsynced copy must never replace the file it trims.
  if (auto st = file.write_all(content); !st) return abandon(st.error());
  if (auto st = file.sync(); !st) return abandon(st.error());
  if (auto st = file.close(); !st) return abandon(st.error());

  if (auto failure = platform::replace_file_durably(tmp, session_file)) {
    std::error_code ec;
    fs::remove(tmp, ec);
    return fail(fmt::format("원자적 파일 교체 실패 (Win32 error {})", failure->code));
  }
  return ok_status();
}

void prune_sessions(const fs::path& storage_dir, const fs::path& active_path) {
  std::error_code ec;
  fs::directory_iterator it(storage_dir, ec);
  if (ec) return;
  std::vector<fs::path> sessions;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    // Compared as text: an extension that is not valid Unicode matches neither.
    const std::string e = platform::path_to_text(p.extension());
    if (e == ".tmp") {
      std::error_code rm;
      fs::remove(p, rm);
    } else if (e == ".jsonl") {
      sessions.push_back(p);
    }
  }
  if (sessions.size() <= kSessionsKept) return;
  // Session names carry their start time, so sorting by path puts the oldest first. With 13 files
  // the excess is 3, and indexes 0 to 2 are candidates for deletion.
  std::sort(sessions.begin(), sessions.end());
  const std::size_t excess = sessions.size() - kSessionsKept;
  for (std::size_t i = 0; i < excess; ++i) {
    // A skipped active file is not made up for by deleting a newer one, so 11 files can remain.
    if (!active_path.empty() && sessions[i].compare(active_path) == 0) continue;
    std::error_code rm;
    fs::remove(sessions[i], rm);
  }
}

SessionFileOps real_session_file_ops() {
  SessionFileOps ops;
  ops.open_append = [](const fs::path& p) { return SyncedFile::open(p, SyncedFile::Mode::Append); };
  ops.rewrite = rewrite_session_atomically;
  return ops;
}

SessionLog::SessionLog(fs::path path, SyncedFile file, SessionFileOps ops)
    : path_(std::move(path)), file_(std::move(file)), ops_(std::move(ops)) {}

void SessionLog::append(std::string line) {
  if (file_.is_open()) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes += line;
    bytes += '\n';
    if (file_.write_all(bytes)) (void)file_.sync();
  }
  // Dropping the oldest line before adding the new one keeps the ring at 600 or fewer.
  if (ring_.size() >= kSessionRingCapacity) ring_.pop_front();
  ring_.push_back(std::move(line));
  ++lines_in_file_;
  // Without a writer (a reopen failed) every sample tries again: the rewrite
  // puts the ring on the disk and the reopen brings the writer back.
  if (lines_in_file_ >= kSessionTrimAt || !file_.is_open()) trim();
}

// The writer is closed first because the rewrite puts another file at path_. A successful rewrite
// at 660 lines sets the count to 600, so the next regular trim comes 60 lines later. If it fails,
// the count stays and the next append tries again.
void SessionLog::trim() {
  (void)file_.close();
  if (ops_.rewrite(path_, ring_, false)) lines_in_file_ = ring_.size();
  auto reopened = ops_.open_append(path_);
  if (reopened) file_ = std::move(reopened).value();
}

bool SessionLog::append_marker_to_file() {
  if (!file_.is_open()) {
    auto reopened = ops_.open_append(path_);
    if (!reopened) return false;
    file_ = std::move(reopened).value();
  }
  std::string marker(kSessionEndMarker);
  marker += '\n';
  // The sync runs only after a complete write, but the close below runs either way, and both
  // results must be good for the marker to count.
  const bool ok = file_.write_all(marker) && file_.sync();
  const bool closed = static_cast<bool>(file_.close());
  return ok && closed;
}

bool SessionLog::finish() {
  // Up to 600 lines nothing has to be cut, so appending the marker is enough; from 601 on, the
  // rewrite trims and marks in one step.
  if (lines_in_file_ <= kSessionRingCapacity) {
    if (append_marker_to_file()) return true;
    // The ring holds every line the file should hold: write it out whole.
    return static_cast<bool>(ops_.rewrite(path_, ring_, true));
  }
  (void)file_.close();
  if (ops_.rewrite(path_, ring_, true)) return true;
  // The file keeps its longer content, but the stop was clean.
  return append_marker_to_file();
}

}  // namespace zov::monitor
