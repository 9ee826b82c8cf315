/*
 * Tests the repair history and the reading of transcript ends. Entries go in through
 * record_history_entry and come back through get_repair_history, which rereads the log of a
 * launched entry and may change its status and preview. The text rules are tested on
 * read_transcript_tail with plain strings, and that function then serves as the model for
 * read_transcript_end, which fetches pieces of a large file through a callback. Tests that need
 * real logs write them into a temporary folder.
 */
#include "repair_mod/repair_history.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch.hpp"

using namespace zov::repair;

namespace {

// The elevated flag follows from the log argument: an entry with a log path counts as elevated,
// one without does not. Action, title, timestamp and the preview "시작됨" are the same for each
// entry, so a changed preview shows that a transcript was read.
RepairHistoryEntry entry(std::string id, std::string status, std::optional<std::string> log = std::nullopt) {
  return {id, "sfc_scan", "시스템 파일 검사", "2024-01-01 09:00:00", log.has_value(), status, log, "시작됨"};
}

TEST(RepairHistory, NewestFirstAndAtMostThirty) {
  RepairHistory h;
  // 31 entries are one more than the history keeps, so run-0 drops out and the list runs from
  // run-30 down to run-1.
  for (int i = 0; i < 31; ++i) record_history_entry(h, entry("run-" + std::to_string(i), "completed"));
  auto list = get_repair_history(h);
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front().id, "run-30");
  EXPECT_EQ(list.back().id, "run-1");
}

TEST(RepairHistory, EntryWritesEveryKeyInOrder) {
  auto j = zov::rec::write(entry("sfc_scan-20240101_090000", "failed"));
  EXPECT_EQ(zov::json::dump_compact(j),
            R"({"id":"sfc_scan-20240101_090000","actionId":"sfc_scan","title":"시스템 파일 검사",)"
            R"("timestamp":"2024-01-01 09:00:00","elevated":false,"status":"failed","logFile":null,)"
            R"("outputPreview":"시작됨"})");
}

TEST(TranscriptTail, PreviewAndCompletionMarkers) {
  struct Case {
    std::string bytes;
    std::optional<std::string> preview;  // none: the entry stays as it was
    bool completed;
  };
  const std::string long_tail(4000, 'x');
  // A blank input gives no value at all, which is different from an empty preview. The last case
  // has 15 + 985 + 4000 = 5000 characters, so the cut at 4000 removes exactly the marker and the
  // dots.
  const Case cases[] = {
      {"", std::nullopt, false},
      {" \r\n\t ", std::nullopt, false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF  \n작업 시작", "작업 시작", false},
      {"... Stop-Transcript\r\n", "... Stop-Transcript", true},
      {"도구 출력: 완료됨", "도구 출력: 완료됨", true},
      {"기록 중지", "기록 중지", true},
      {"stop-transcript", "stop-transcript", false},  // markers are case-sensitive
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte", false},
      // The only marker stands before the last 4000 characters: dropped with them.
      {"Stop-Transcript" + std::string(985, '.') + long_tail, long_tail, false},
  };
  for (const auto& c : cases) {
    auto v = read_transcript_tail(c.bytes);
    ASSERT_EQ(v.has_value(), c.preview.has_value()) << c.bytes.substr(0, 40);
    // Both sides are empty here, so there is nothing to dereference.
    if (!v) continue;
    EXPECT_EQ(v->preview, *c.preview);
    EXPECT_EQ(v->completed, c.completed) << c.bytes.substr(0, 40);
  }
  // Characters, not bytes: 4000 Hangul syllables are kept whole.
  std::string hangul;
  for (int i = 0; i < 4500; ++i) hangul += "가";
  auto v = read_transcript_tail(hangul);
  ASSERT_TRUE(v);
  // Each syllable takes three bytes in UTF-8: 13,500 bytes go in and 12,000 come out. A limit
  // counted in bytes would keep just 1,333 whole syllables.
  EXPECT_EQ(v->preview.size(), 4000u * 3);
}

// A transcript of 300 MB is read at its end only, and gives the same
// preview and status as the whole file would.
TEST(TranscriptTail, OnlyTheEndOfALargeTranscriptIsRead) {
  struct Case {
    std::string name;
    std::string head;      // repeated up to the head size
    std::uint64_t head_size;
    std::string tail;
  };
  // One line is 34 characters in 54 bytes, so 300 of them make 10,200 characters, well over the
  // 4000 of the preview. Whatever stands before the tail therefore cannot reach the preview.
  const std::string hangul_line = "진행 중 가나다라마바사 " + std::string(20, '.') + "\n";
  std::string long_tail;
  for (int i = 0; i < 300; ++i) long_tail += hangul_line;
  // The case with 200,001 blank bytes at the end needs a reader that goes further back when a
  // piece holds nothing but white space.
  const std::vector<Case> cases = {
      {"marker in the tail", "Stop-Transcript 완료 ", 300ull << 20, long_tail + "작업 완료\n"},
      {"marker only far before the tail", "Stop-Transcript 완료 ", 300ull << 20, long_tail},
      {"a cut character before the tail", "\xED\x95\x9C", 300ull << 20, long_tail + "  \n\t"},
      {"much trailing white space", "x", 50ull << 20, long_tail + std::string(200'000, ' ') + "\n"},
      {"a short file", "\xEF\xBB\xBF", 3, "\xEF\xBB\xBF  완료  "},
      {"invalid bytes near the end", "ab", 10ull << 20, long_tail + "\xff\xfe 끝"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t size = c.head_size + c.tail.size();
    // Computes a byte of the imagined file from its position, so 300 MB never has to exist in
    // memory or on disk.
    auto byte_at = [&](std::uint64_t i) {
      return i < c.head_size ? c.head[i % c.head.size()] : c.tail[i - c.head_size];
    };
    std::uint64_t requested = 0;
    auto end = read_transcript_end(size, [&](std::uint64_t offset, std::size_t length) -> zov::Result<std::string> {
      requested += length;
      std::string out(length, '\0');
      for (std::size_t k = 0; k < length; ++k) out[k] = byte_at(offset + k);
      return out;
    });
    EXPECT_LE(requested, 4u << 20) << "bytes read of " << size;
    // The whole file, where it is small enough to build here.
    std::string whole_tail;
    // The model gets at most the last 8 MiB. That start may fall inside a character, so leading
    // continuation bytes are removed before the text is read.
    const std::uint64_t model_from = size > (8u << 20) ? size - (8u << 20) : 0;
    for (std::uint64_t i = model_from; i < size; ++i) whole_tail.push_back(byte_at(i));
    // Far more than the preview before the tail: its start cannot matter,
    // except through the first character, which the model keeps whole.
    while (!whole_tail.empty() && (static_cast<unsigned char>(whole_tail.front()) & 0xC0) == 0x80)
      whole_tail.erase(0, 1);
    auto model = read_transcript_tail(whole_tail);
    ASSERT_EQ(end.has_value(), model.has_value());
    if (!end) continue;
    EXPECT_EQ(end->preview, model->preview);
    EXPECT_EQ(end->completed, model->completed);
  }
}

TEST(RepairHistory, RefreshReadsTranscriptsOfLaunchedEntriesOnly) {
  zov::test::TempDir dir;
  const auto log = (dir.path() / "repair_sfc_scan_20240101_090000.log").string();
  RepairHistory h;
  record_history_entry(h, entry("a", "launched", log));
  record_history_entry(h, entry("b", "failed"));
  auto before = get_repair_history(h);
  // The list is newest first, so "a", recorded before "b", stands at index 1.
  EXPECT_EQ(before[1].status, "launched");  // no transcript yet: unchanged
  EXPECT_EQ(before[1].output_preview, "시작됨");

  zov::test::write_text(log, "\xEF\xBB\xBF**********************\n명령이 완료되었습니다.\nStop-Transcript\n");
  // The same history is asked again with no new record, so the change comes from the file alone.
  // The byte order mark and the final line break are gone from the preview.
  auto after = get_repair_history(h);
  EXPECT_EQ(after[1].status, "completed");
  EXPECT_EQ(after[1].output_preview, "**********************\n명령이 완료되었습니다.\nStop-Transcript");
  EXPECT_EQ(after[0].status, "failed");
  EXPECT_EQ(after[0].output_preview, "시작됨");

  // A transcript path that opens but cannot be read (a folder) leaves the entry as it was.
  const auto folder = (dir.path() / "repair_folder.log").string();
  std::filesystem::create_directories(folder);
  record_history_entry(h, entry("c", "launched", folder));
  auto with_folder = get_repair_history(h);
  EXPECT_EQ(with_folder[0].status, "launched");
  EXPECT_EQ(with_folder[0].output_preview, "시작됨");
}

TEST(RepairHistory, ATranscriptPathThatIsAFolderLeavesTheEntryAlone) {
  zov::test::TempDir dir;
  std::filesystem::create_directories(dir / "repair_x.log");
  RepairHistory h;
  record_history_entry(h, entry("a", "launched", (dir / "repair_x.log").string()));
  std::vector<RepairHistoryEntry> list;
  // The list is declared outside the macro because its value is needed after the check for
  // exceptions.
  ASSERT_NO_THROW(list = get_repair_history(h));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].status, "launched");
  EXPECT_EQ(list[0].output_preview, "시작됨");
}

}  // namespace
