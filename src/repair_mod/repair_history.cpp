/*
 * Keeps the repair history in memory, newest first, and refreshes it from transcripts on reading.
 * record_history_entry adds finished or launched runs; get_repair_history rereads each entry's log
 * file, if it has one, and updates its preview and status. Both take the same mutex.
 */
#include "repair_mod/repair_history.hpp"

#include <filesystem>

#include "common/text.hpp"
#include "platform/file_read.hpp"

namespace zov::repair {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The last `n` characters of valid UTF-8 text.
std::string_view last_chars(std::string_view s, std::size_t n) {
  // Walks backwards and counts only bytes that start a character, so the cut never falls inside
  // one.
  std::size_t count = 0;
  std::size_t i = s.size();
  while (i > 0) {
    --i;
    if (!is_continuation(static_cast<unsigned char>(s[i]))) {
      if (++count == n) return s.substr(i);
    }
  }
  return s;
}

}  // namespace

void record_history_entry(RepairHistory& history, RepairHistoryEntry entry) {
  std::lock_guard lock(history.mu);
  history.entries.insert(history.entries.begin(), std::move(entry));
  // New entries go in at the front, so cutting the end drops the oldest.
  if (history.entries.size() > kMaxHistoryEntries) history.entries.resize(kMaxHistoryEntries);
}

std::optional<TranscriptView> read_transcript_tail(std::string_view bytes) {
  std::string text = text::to_valid_utf8(bytes);
  std::string_view view = text;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
  view = text::trim(view);
  if (view.empty()) return std::nullopt;
  // Markers are searched in this tail only, not in the whole transcript.
  const std::string_view kept = last_chars(view, kPreviewChars);
  TranscriptView out{std::string(kept), false};
  for (std::string_view marker : {"Stop-Transcript", "기록 중지", "완료"}) {
    if (kept.find(marker) != std::string_view::npos) {
      out.completed = true;
      break;
    }
  }
  return out;
}

std::vector<RepairHistoryEntry> get_repair_history(RepairHistory& history) {
  // Held during the file reads too, so recording waits meanwhile.
  std::lock_guard lock(history.mu);
  for (auto& entry : history.entries) {
    if (!entry.log_file) continue;
    auto bytes = platform::read_whole_file(std::filesystem::u8path(*entry.log_file));
    // An unreadable or blank log leaves the earlier preview and status in place.
    if (!bytes) continue;
    auto view = read_transcript_tail(bytes.value());
    if (!view) continue;
    entry.output_preview = std::move(view->preview);
    if (view->completed) entry.status = "completed";
  }
  return history.entries;
}

}  // namespace zov::repair
