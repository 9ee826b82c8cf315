/*
 * Checks how repair runs are recorded and how their transcripts feed back into the history.
 * Entries go in through record_history_entry and come out of get_repair_history newest first. That
 * read is also the moment a launched entry's transcript is looked at, so a test can change the
 * file between two reads and see the status move. read_transcript_tail is tested on raw bytes
 * alone; the refresh tests go through real paths in a temporary folder.
 */
#include "repair_mod/repair_history.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch.hpp"

using namespace zov::repair;

namespace {

// elevated follows from log: an entry with a transcript path has it true, one without has it false
// and a null logFile. The fixed preview text is what later tests look for to prove that an entry
// was left alone.
RepairHistoryEntry entry(std::string id, std::string status, std::optional<std::string> log = std::nullopt) {
  return {id, "sfc_scan", "시스템 파일 검사", "2024-01-01 09:00:00", log.has_value(), status, log, "시작됨"};
}

TEST(RepairHistory, NewestFirstAndAtMostThirty) {
  RepairHistory h;
  // 31 entries are one more than the limit, so run-0, the oldest, falls out and run-1 becomes the
  // last.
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
  // The case built from this is 15 + 985 + 4000 = 5000 characters long, so the cut removes exactly
  // the first 1000, and completion is judged on the rest.
  const std::string long_tail(4000, 'x');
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
    // ASSERT, not EXPECT: a mismatch has to stop here, before c.preview is dereferenced below.
    ASSERT_EQ(v.has_value(), c.preview.has_value()) << c.bytes.substr(0, 40);
    if (!v) continue;
    EXPECT_EQ(v->preview, *c.preview);
    EXPECT_EQ(v->completed, c.completed) << c.bytes.substr(0, 40);
  }
  // Characters, not bytes: 4000 Hangul syllables are kept whole.
  std::string hangul;
  // 4500 syllables of 3 bytes are 13500 bytes; a limit counted in bytes would leave 4000 of them
  // instead of 12000.
  for (int i = 0; i < 4500; ++i) hangul += "가";
  auto v = read_transcript_tail(hangul);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->preview.size(), 4000u * 3);
}

TEST(RepairHistory, RefreshReadsTranscriptsOfLaunchedEntriesOnly) {
  zov::test::TempDir dir;
  const auto log = (dir.path() / "repair_sfc_scan_20240101_090000.log").string();
  RepairHistory h;
  record_history_entry(h, entry("a", "launched", log));
  record_history_entry(h, entry("b", "failed"));
  // Newest first puts "b" at index 0 and the launched "a" at index 1.
  auto before = get_repair_history(h);
  EXPECT_EQ(before[1].status, "launched");  // no transcript yet: unchanged
  EXPECT_EQ(before[1].output_preview, "시작됨");

  // Stop-Transcript is what completes the entry: the Korean sentence contains none of the markers
  // from the table above. The byte order mark and the final line feed are missing from the
  // expected preview.
  zov::test::write_text(log, "\xEF\xBB\xBF**********************\n명령이 완료되었습니다.\nStop-Transcript\n");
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
  ASSERT_NO_THROW(list = get_repair_history(h));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].status, "launched");
  EXPECT_EQ(list[0].output_preview, "시작됨");
}

}  // namespace
