#include "monitor/blackbox_files.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::monitor {

namespace fs = std::filesystem;
using platform::SyncedFile;

fs::path session_tmp_path(const fs::path& session_file) {
  fs::path tmp = session_file;
  tmp += ".tmp";
  return tmp;
}

bool session_is_live(const fs::path& session_file) {
  return platform::writer_lock_held(session_tmp_path(session_file)) || platform::writer_lock_held(session_file);
}

bool is_session_entry(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.symlink_status(ec).type() != fs::file_type::regular || ec) return false;
  // Compared as text: an extension that is not valid Unicode matches neither.
  return platform::path_to_text(entry.path().extension()) == ".jsonl";
}

Status rewrite_session_atomically(const fs::path& session_file, const std::deque<std::string>& ring,
                                  bool with_end_marker, SyncedFile* previous_writer, SyncedFile* keep_open) {
  const fs::path tmp = session_tmp_path(session_file);
  auto opened = SyncedFile::open(tmp, SyncedFile::Mode::Truncate);
  if (!opened) return fail(fmt::format("임시 블랙박스 파일 열기 실패: {}", opened.error()));
  SyncedFile file = std::move(opened).value();

  auto abandon = [&](const std::string& why) {
    (void)file.close();
    std::error_code ec;
    fs::remove(tmp, ec);
    return fail(fmt::format("임시 블랙박스 쓰기 실패: {}", why));
  };
  // From here to the move the sibling carries the session's liveness.
  if (auto st = file.lock_exclusive(); !st) return abandon(st.error());

  std::string content;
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
  // A short or unsynced copy must never replace the file it trims. The
  // sibling stays open (and locked) through the move, so that at no moment
  // is neither name locked.
  if (auto st = file.write_all(content); !st) return abandon(st.error());
  if (auto st = file.sync(); !st) return abandon(st.error());

  if (previous_writer) (void)previous_writer->close();
  if (auto failure = platform::replace_file_durably(tmp, session_file)) {
    (void)file.close();
    std::error_code ec;
    fs::remove(tmp, ec);
    return fail(fmt::format("원자적 파일 교체 실패 (Win32 error {})", failure->code));
  }
  if (keep_open)
    *keep_open = std::move(file);
  else
    (void)file.close();  // its content is on the disk already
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
    if (is_session_entry(*it)) {
      sessions.push_back(p);
      continue;
    }
    std::error_code st;
    if (platform::path_to_text(p.extension()) == ".tmp" && it->symlink_status(st).type() == fs::file_type::regular &&
        !platform::writer_lock_held(p)) {
      // A leftover of an interrupted rewrite; one that is locked is another
      // instance's rewrite in progress.
      (void)platform::fs::file_system().remove_file(p);
    }
  }
  if (sessions.size() <= kSessionsKept) return;
  std::sort(sessions.begin(), sessions.end());
  const std::size_t excess = sessions.size() - kSessionsKept;
  for (std::size_t i = 0; i < excess; ++i) {
    if (!active_path.empty() && sessions[i].compare(active_path) == 0) continue;
    if (session_is_live(sessions[i])) continue;
    (void)platform::fs::file_system().remove_file(sessions[i]);
  }
}

SessionFileOps real_session_file_ops() {
  SessionFileOps ops;
  ops.open_append = [](const fs::path& p) -> Result<SyncedFile> {
    auto file = SyncedFile::open(p, SyncedFile::Mode::Append);
    if (!file) return file;
    if (auto st = file.value().lock_exclusive(); !st) return fail(st.error());
    return file;
  };
  ops.rewrite = [](const fs::path& p, const std::deque<std::string>& ring, bool marker, SyncedFile* previous,
                   SyncedFile* keep_open) { return rewrite_session_atomically(p, ring, marker, previous, keep_open); };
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

void SessionLog::trim() {
  SyncedFile fresh;
  if (ops_.rewrite(path_, ring_, false, &file_, &fresh)) {
    lines_in_file_ = ring_.size();
    file_ = std::move(fresh);
    return;
  }
  // A failure before the move leaves the writer as it was; after it the
  // file is opened again (its lock with it), and a later sample retries.
  if (file_.is_open()) return;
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
  if (lines_in_file_ <= kSessionRingCapacity) {
    if (append_marker_to_file()) return true;
    // The ring holds every line the file should hold: write it out whole.
    return static_cast<bool>(ops_.rewrite(path_, ring_, true, &file_, nullptr));
  }
  if (ops_.rewrite(path_, ring_, true, &file_, nullptr)) return true;
  // The file keeps its longer content, but the stop was clean.
  return append_marker_to_file();
}

}  // namespace zov::monitor
