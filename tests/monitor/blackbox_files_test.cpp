/*
 * Tests the files behind a recording session at three levels: the rewrite of a whole file through
 * a temporary sibling, the pruning of old sessions, and SessionLog, which appends samples and
 * trims the file with that rewrite. Samples are numbered lines, so the first and last line show
 * which part of the recording survived. Failures are injected through FlakyOps, whose flags can
 * change while a log is in use. The log must be destroyed before the flags and the folder it uses,
 * so it is declared after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "monitor/blackbox_files.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;
using platform::SyncedFile;

// Both ends are included, so ring_of(1, 600) has 600 lines. The doubled braces are fmt's escape
// for literal ones.
std::deque<std::string> ring_of(int from, int to) {
  std::deque<std::string> r;
  for (int i = from; i <= to; ++i) r.push_back(fmt::format("{{\"n\":{}}}", i));
  return r;
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  const std::string t = test::read_text(p);
  std::size_t start = 0;
  while (start < t.size()) {
    auto nl = t.find('\n', start);
    // A last line without LF is reported and left out of the result, so a cut file also shows up
    // in the line count.
    EXPECT_NE(nl, std::string::npos) << "every line ends with LF";
    if (nl == std::string::npos) break;
    out.push_back(t.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorting by byte puts "X.JSONL" ahead of the names starting
  // with "bb_".
  std::sort(out.begin(), out.end());
  return out;
}

SyncedFile create(const fs::path& p) {
  auto f = SyncedFile::open(p, SyncedFile::Mode::CreateNew);
  EXPECT_TRUE(f) << f.error();
  return std::move(f).value();
}

// The old content must vanish completely, and the marker comes on top of the 600 samples, making
// 601 lines.
TEST(RewriteSession, ExactlyTheRingThenTheMarkerAndNoSibling) {
  test::TempDir dir;
  const fs::path file = dir / "bb_20250314_093005.jsonl";
  test::write_text(file, "old\n");
  ASSERT_TRUE(rewrite_session_atomically(file, ring_of(1, 600), false).ok());
  auto lines = lines_of(file);
  ASSERT_EQ(lines.size(), 600u);
  EXPECT_EQ(lines.front(), "{\"n\":1}");
  EXPECT_EQ(lines.back(), "{\"n\":600}");
  ASSERT_TRUE(rewrite_session_atomically(file, ring_of(1, 600), true).ok());
  lines = lines_of(file);
  ASSERT_EQ(lines.size(), 601u);
  EXPECT_EQ(lines.back(), "#SESSION_END");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bb_20250314_093005.jsonl"}));
}

TEST(RewriteSession, AFailedMoveKeepsTheOldFileAndRemovesTheSibling) {
  test::TempDir dir;
  const fs::path target = dir / "bb_1.jsonl";
  // The sibling can be written next to the folder, so the failure comes at the move and the
  // cleanup of the sibling is what gets tested.
  fs::create_directories(target / "inside");  // a folder cannot be replaced by a file
  auto st = rewrite_session_atomically(target, ring_of(1, 3), false);
  ASSERT_FALSE(st.ok());
  // The error number in the middle depends on the system, so only the text around it is compared.
  EXPECT_TRUE(st.error().starts_with("원자적 파일 교체 실패 (Win32 error ")) << st.error();
  EXPECT_TRUE(st.error().ends_with(")"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(session_tmp_path(target)));
}

TEST(RewriteSession, ASiblingThatCannotBeCreatedLeavesTheFileAlone) {
  test::TempDir dir;
  // "plain" is a file, so nothing can be created below it and the rewrite fails at its first step.
  test::write_text(dir / "plain", "x");
  auto st = rewrite_session_atomically(dir / "plain" / "bb_1.jsonl", ring_of(1, 3), false);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().starts_with("임시 블랙박스 파일 열기 실패: ")) << st.error();
}

// The active file counts among the ten here: of 13 sessions the oldest three go, leaving January 4
// to 13. With the foreign "X.JSONL" that makes 11 names, and the leftover .tmp file is removed.
TEST(PruneSessions, KeepsTheTenNewestAndNeverTheActiveFile) {
  test::TempDir dir;
  for (int i = 1; i <= 12; ++i) test::write_text(dir / fmt::format("bb_202501{:02}_000000.jsonl", i), "x\n");
  test::write_text(dir / "bb_20250113_000000.jsonl", "");  // the new session
  test::write_text(dir / "x.jsonl.tmp", "leftover");
  test::write_text(dir / "X.JSONL", "foreign");
  prune_sessions(dir.path(), dir / "bb_20250113_000000.jsonl");
  auto names = names_in(dir.path());
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "X.JSONL");  // neither counted nor deleted
  EXPECT_EQ(names[1], "bb_20250104_000000.jsonl");
  EXPECT_EQ(names.back(), "bb_20250113_000000.jsonl");
}

TEST(PruneSessions, AnActiveFileThatSortsOldestSurvives) {
  test::TempDir dir;
  for (int i = 1; i <= 12; ++i) test::write_text(dir / fmt::format("bb_202501{:02}_000000.jsonl", i), "x\n");
  // Written last but named oldest: the order comes from the name, not from the file time. The ten
  // newest names, January 3 to 12, stay, and the active file is kept in addition, so 11 remain.
  test::write_text(dir / "bb_20240101_000000.jsonl", "");  // a clock set back
  prune_sessions(dir.path(), dir / "bb_20240101_000000.jsonl");
  auto names = names_in(dir.path());
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "bb_20240101_000000.jsonl");
  EXPECT_EQ(names[1], "bb_20250103_000000.jsonl");
  prune_sessions(dir / "missing", dir / "x");  // an unlistable folder is no error
}

// File steps that can be made to fail.
struct FlakyOps {
  bool fail_rewrite = false;
  bool fail_reopen = false;
  int rewrites = 0;
  SessionFileOps ops() {
    SessionFileOps o = real_session_file_ops();
    // A second copy is needed because the members of `o` are replaced below while the new lambdas
    // still call the real ones.
    auto real = o;
    o.rewrite = [this, real](const fs::path& p, const std::deque<std::string>& ring, bool marker,
                             SyncedFile* previous, SyncedFile* keep_open) -> Status {
      // Counted before the failure check, so failed attempts are included.
      ++rewrites;
      if (fail_rewrite) return fail("임시 블랙박스 쓰기 실패: injected");
      // A file that cannot be opened again is not kept open either.
      return real.rewrite(p, ring, marker, previous, fail_reopen ? nullptr : keep_open);
    };
    o.open_append = [this, real](const fs::path& p) -> Result<SyncedFile> {
      if (fail_reopen) return fail("injected");
      return real.open_append(p);
    };
    return o;
  }
};

void append_range(SessionLog& log, int from, int to) {
  for (int i = from; i <= to; ++i) log.append(fmt::format("{{\"n\":{}}}", i));
}

// The file is cut to the newest 600 lines when it reaches 660. Sample 660 leaves 61 to 660; 40
// more make 640 lines at sample 700. After the first cut, another follows every 60 samples, so
// 1320 is again a cut and leaves 721 to 1320.
TEST(SessionLog, LinesTrimAndMarkerAtTheBounds) {
  const struct {
    int samples;
    std::size_t lines;
    int first;
  } cases[] = {{30, 30, 1}, {659, 659, 1}, {660, 600, 61}, {700, 640, 61}, {1320, 600, 721}};
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path file = dir / "bb_1.jsonl";
    SessionLog log(file, create(file));
    append_range(log, 1, c.samples);
    auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), c.lines) << c.samples;
    EXPECT_EQ(lines.front(), fmt::format("{{\"n\":{}}}", c.first)) << c.samples;
    EXPECT_EQ(lines.back(), fmt::format("{{\"n\":{}}}", c.samples)) << c.samples;
    EXPECT_FALSE(fs::exists(session_tmp_path(file)));
    ASSERT_TRUE(log.finish());
    lines = lines_of(file);
    // A stopped file holds at most 600 samples, then the marker.
    const std::size_t kept = std::min<std::size_t>(c.samples, 600);
    ASSERT_EQ(lines.size(), kept + 1) << c.samples;
    EXPECT_EQ(lines.back(), "#SESSION_END");
    EXPECT_EQ(lines[kept - 1], fmt::format("{{\"n\":{}}}", c.samples));
    EXPECT_EQ(lines.front(), fmt::format("{{\"n\":{}}}", c.samples - static_cast<int>(kept) + 1));
  }
}

TEST(SessionLog, AFailedTrimKeepsEveryLineAndIsTriedAgain) {
  test::TempDir dir;
  const fs::path file = dir / "bb_1.jsonl";
  FlakyOps flaky;
  flaky.fail_rewrite = true;
  SessionLog log(file, create(file), flaky.ops());
  append_range(log, 1, 661);
  EXPECT_EQ(flaky.rewrites, 2);
  EXPECT_EQ(lines_of(file).size(), 661u);  // never replaced by a short copy
  EXPECT_EQ(log.lines_in_file(), 661u);
  flaky.fail_rewrite = false;
  log.append("{\"n\":662}");
  auto lines = lines_of(file);
  ASSERT_EQ(lines.size(), 600u);
  // Sample 662 brings the third attempt, which succeeds and keeps 63 to 662.
  EXPECT_EQ(lines.front(), "{\"n\":63}");
}

TEST(SessionLog, AFailedFinalRewriteStillMarksACleanStop) {
  test::TempDir dir;
  const fs::path file = dir / "bb_1.jsonl";
  FlakyOps flaky;
  SessionLog log(file, create(file), flaky.ops());
  append_range(log, 1, 700);
  flaky.fail_rewrite = true;
  ASSERT_TRUE(log.finish());
  auto lines = lines_of(file);
  // The trim at sample 660 and 40 more lines give 640. When the final rewrite fails, the marker is
  // appended to that file, and finish() still reports success.
  ASSERT_EQ(lines.size(), 641u);  // the longer content, but closed
  EXPECT_EQ(lines.back(), "#SESSION_END");
}

TEST(SessionLog, AFailedReopenRecordsIntoTheRingAndTheStopWritesItOut) {
  test::TempDir dir;
  const fs::path file = dir / "bb_1.jsonl";
  FlakyOps flaky;
  flaky.fail_reopen = true;
  SessionLog log(file, create(file), flaky.ops());
  append_range(log, 1, 660);
  // The rewrite itself succeeded, so the file holds 600 lines; only the handle for further appends
  // is gone.
  EXPECT_FALSE(log.has_writer());
  EXPECT_EQ(lines_of(file).size(), 600u);
  // The stop right after the trim: the marker goes onto the trimmed file.
  flaky.fail_reopen = false;
  {
    test::TempDir other;
    const fs::path f2 = other / "bb_2.jsonl";
    FlakyOps stuck;
    stuck.fail_reopen = true;
    SessionLog right_after(f2, create(f2), stuck.ops());
    append_range(right_after, 1, 660);
    ASSERT_TRUE(right_after.finish());  // reopen fails again: the ring is written whole
    auto l2 = lines_of(f2);
    ASSERT_EQ(l2.size(), 601u);
    EXPECT_EQ(l2.back(), "#SESSION_END");
  }
  flaky.fail_reopen = true;
  append_range(log, 661, 670);  // each sample rewrites the file from the ring and retries the reopen
  EXPECT_EQ(lines_of(file).size(), 600u);
  // Without a writer the samples go on in the ring, and the file follows it: still 600 lines, now
  // 71 to 670.
  EXPECT_EQ(lines_of(file).back(), "{\"n\":670}");
  flaky.fail_reopen = false;
  log.append("{\"n\":671}");
  EXPECT_TRUE(log.has_writer());
  ASSERT_TRUE(log.finish());
  auto lines = lines_of(file);
  ASSERT_EQ(lines.size(), 601u);
  // Index 599 is the last sample and index 600 the marker, so no sample was lost or doubled when
  // the writer came back.
  EXPECT_EQ(lines[599], "{\"n\":671}");
  EXPECT_EQ(lines.back(), "#SESSION_END");
}

}  // namespace
}  // namespace zov::monitor
