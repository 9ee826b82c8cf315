#include "repair_mod/repair_history.hpp"

#include <filesystem>

#include "common/text.hpp"
#include "platform/shared_read_file.hpp"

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

TranscriptView view_of_trimmed(std::string_view trimmed);

}  // namespace

void record_history_entry(RepairHistory& history, RepairHistoryEntry entry) {
  history.entries.update([&](std::vector<RepairHistoryEntry>& entries) {
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kMaxHistoryEntries) entries.resize(kMaxHistoryEntries);
  });
}

std::optional<TranscriptView> read_transcript_tail(std::string_view bytes) {
  std::string text = text::to_valid_utf8(bytes);
  std::string_view view = text;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
  view = text::trim(view);
  if (view.empty()) return std::nullopt;
  return view_of_trimmed(view);
}

namespace {

TranscriptView view_of_trimmed(std::string_view view) {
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

}  // namespace

std::optional<TranscriptView> read_transcript_end(std::uint64_t size, const RangeReader& read_range) {
  // Four bytes per character at most, and room for white space after them.
  std::uint64_t window = 64 * 1024;
  for (;;) {
    if (window >= size) {
      auto whole = read_range(0, static_cast<std::size_t>(size));
      if (!whole) return std::nullopt;
      return read_transcript_tail(whole.value());
    }
    const std::uint64_t offset = size - window;
    auto bytes = read_range(offset, static_cast<std::size_t>(window));
    if (!bytes) return std::nullopt;
    std::string_view raw = bytes.value();
    // Start where a character starts (a byte that is no continuation byte
    // always does): from there the text decodes as in the whole file.
    while (!raw.empty() && is_continuation(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
    const std::string text = text::to_valid_utf8(raw);
    const std::string_view trimmed = text::trim(text);
    // More than the preview after trimming: something not white space lies
    // before the kept characters, so the whole file's trimming (and its
    // leading byte-order marks) cannot reach them. The same view results.
    std::size_t count = 0;
    for (char c : trimmed)
      if (!is_continuation(static_cast<unsigned char>(c))) ++count;
    if (count > kPreviewChars) return view_of_trimmed(trimmed);
    window *= 4;
  }
}

std::vector<RepairHistoryEntry> get_repair_history(RepairHistory& history) {
  return history.entries.update([](std::vector<RepairHistoryEntry>& entries) {
    for (auto& entry : entries) {
      if (!entry.log_file) continue;
      // Shared, as PowerShell keeps the transcript open while it writes.
      auto file = platform::SharedReadFile::open(std::filesystem::u8path(*entry.log_file));
      if (!file) continue;
      const auto size = file.value().size();
      if (!size) continue;
      auto view = read_transcript_end(*size, [&](std::uint64_t offset, std::size_t length) -> Result<std::string> {
        if (!file.value().seek(offset)) return fail(std::string("seek"));
        std::string out(length, '\0');
        std::size_t got = 0;
        while (got < length) {
          auto n = file.value().read(out.data() + got, length - got);
          if (!n) return fail(n.error());
          if (n.value() == 0) break;
          got += n.value();
        }
        out.resize(got);
        return out;
      });
      if (!view) continue;
      entry.output_preview = std::move(view->preview);
      if (view->completed) entry.status = "completed";
    }
    return entries;
  });
}

}  // namespace zov::repair
