/*
 * Checks how session files are read back: the summary and verdict made from a file's text, the
 * diagnosis notes, the rules for session ids, and the folder operations that list, open, prune and
 * clear. The first tests work on text alone, built from numbered samples. The folder tests write
 * such text to a temporary folder and query it through a recorder, which is idle unless a test
 * starts it. Much of the folder behaviour turns on whether a session is live, which is decided by
 * a lock on its file or on the ".tmp" sibling and not by its content.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "monitor/blackbox_files.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "platform/synced_file.hpp"
#include "support/fake_sensors.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;

// Sample n stands n seconds after 09:00:00 in its text, while timestamp_ms is plain n, so a test
// can name a sample by its number. Sample 100 reads 09:01:40; minutes wrap within the hour, so
// large numbers repeat texts but not timestamp_ms. By default no temperature or power is set,
// which the notes tests treat as not measured.
LiveSensorSample sample(int n, float cpu = 10.0f, std::optional<float> thermal = std::nullopt,
                        std::optional<float> gpu_temp = std::nullopt, std::optional<float> gpu_power = std::nullopt) {
  LiveSensorSample s;
  s.timestamp = fmt::format("2025-03-14 09:{:02}:{:02}", n / 60 % 60, n % 60);
  s.timestamp_ms = n;
  s.cpu_usage_pct = cpu;
  s.mem_used_pct = 40.0f;
  s.thermal_zone_c = thermal;
  s.gpu_temp_c = gpu_temp;
  s.gpu_power_w = gpu_power;
  s.top_process = "game.exe (12% · 640 MB)";
  return s;
}

std::string line(const LiveSensorSample& s) { return serialize_live_sensor_sample(s) + "\n"; }

// Both ends are included: lines(1, 3) gives three samples, and no end marker is added, so the text
// alone looks like a crash.
std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += line(sample(i));
  return out;
}

// Keeps the summary and drops the parsed samples, which the second half of the returned pair
// holds.
BlackboxSessionSummary summarize(const std::string& content, bool active = false) {
  return summarize_session_text("bb_1", "/x/bb_1.jsonl", content, active).first;
}

TEST(SessionSummary, VerdictsAndFigures) {
  auto only_marker = summarize("#SESSION_END\n");
  // The marker alone makes the session closed, yet the verdict is that of an empty one: having no
  // samples outranks the clean end.
  EXPECT_TRUE(only_marker.cleanly_closed);
  EXPECT_EQ(only_marker.sample_count, 0u);
  EXPECT_EQ(only_marker.started_at, "-");
  EXPECT_EQ(only_marker.last_sample_at, "-");
  EXPECT_EQ(only_marker.max_cpu_pct, 0.0f);
  EXPECT_FALSE(only_marker.max_thermal_c);
  EXPECT_FALSE(only_marker.suspected_crash);
  EXPECT_EQ(only_marker.verdict, "빈 세션");
  // The exact text is compared, so key order, the null for absent figures and the 0.0 for a float
  // are all fixed here.
  EXPECT_EQ(rec::to_text(only_marker),
            "{\"sessionId\":\"bb_1\",\"filePath\":\"/x/bb_1.jsonl\",\"startedAt\":\"-\",\"lastSampleAt\":\"-\","
            "\"sampleCount\":0,\"cleanlyClosed\":true,\"suspectedCrash\":false,\"maxCpuPct\":0.0,"
            "\"maxThermalC\":null,\"maxGpuTempC\":null,\"maxGpuPowerW\":null,\"verdict\":\"빈 세션\"}");

  // Samples without a marker mean a suspected crash, unless the caller says the session is active,
  // as the next case does with the same text.
  auto crash = summarize(lines(1, 3));
  EXPECT_TRUE(crash.suspected_crash);
  EXPECT_EQ(crash.verdict, "비정상 종료 의심 (#SESSION_END 미기록)");
  EXPECT_EQ(crash.started_at, "2025-03-14 09:00:01");
  EXPECT_EQ(crash.last_sample_at, "2025-03-14 09:00:03");
  auto active = summarize(lines(1, 3), true);
  EXPECT_FALSE(active.suspected_crash);
  EXPECT_EQ(active.verdict, "기록 중 (실시간 1초 저장)");
  EXPECT_EQ(summarize(lines(1, 3) + "#SESSION_END\n").verdict, "정상 종료");
  EXPECT_EQ(summarize("").verdict, "빈 세션");
  // Without samples there is nothing that broke off, so a missing marker raises no suspicion.
  EXPECT_FALSE(summarize("").suspected_crash);
}

TEST(SessionSummary, MarkersCommentsAndBrokenLines) {
  // The marker counts anywhere in the file and with spaces around it, and reading goes on after
  // it: two samples before and two after make 4.
  auto mid = summarize(lines(1, 2) + "  #SESSION_END  \n" + lines(3, 4));
  EXPECT_TRUE(mid.cleanly_closed);
  EXPECT_EQ(mid.sample_count, 4u);
  EXPECT_TRUE(summarize(lines(1, 2) + "#SESSION_ROTATED\n").cleanly_closed);
  // A comment, a blank line and a line cut off in mid-write are passed over without an error. "#x"
  // starts like a marker but does not close the session.
  auto skipped = summarize("#x\n\n" + lines(1, 2) + "{\"timestamp\":\"torn");
  EXPECT_FALSE(skipped.cleanly_closed);
  EXPECT_EQ(skipped.sample_count, 2u);
  // One line that is not valid UTF-8 hides nothing after it.
  auto bad = summarize(lines(1, 2) + "\xff\xfe garbage\n" + lines(3, 5));
  EXPECT_EQ(bad.sample_count, 5u);
  EXPECT_EQ(bad.last_sample_at, "2025-03-14 09:00:05");
}

TEST(SessionSummary, Maxima) {
  std::string content = line(sample(1, 12.34f, 40.0f, std::nullopt, 80.5f)) +
                        line(sample(2, 85.06f, std::nullopt, 70.0f, std::nullopt)) +
                        line(sample(3, -5.0f, 39.5f, 71.5f, 60.0f));
  auto s = summarize(content);
  // 85.06 is rounded to one decimal, 85.1. In the figures below, samples without a value are left
  // out of the maximum: the thermal one comes from 40.0, none and 39.5.
  EXPECT_EQ(s.max_cpu_pct, 85.1f);
  EXPECT_EQ(s.max_thermal_c, 40.0f);
  EXPECT_EQ(s.max_gpu_temp_c, 71.5f);
  EXPECT_EQ(s.max_gpu_power_w, 80.5f);
  // The CPU maximum starts from zero, so readings that are all negative leave 0.0 rather than
  // -3.0.
  EXPECT_EQ(summarize(line(sample(1, -3.0f))).max_cpu_pct, 0.0f);
}

TEST(SessionIds, NormalisedOrRefused) {
  // Outer spaces and repeated .jsonl endings are removed first, then what remains must be
  // non-empty and made of ASCII letters, digits, '-' and '_'. Dots and both kinds of slash are
  // refused, so an id cannot name a path outside the folder.
  const struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"bb_20250101_000000", "bb_20250101_000000"},
      {"bb_20250101_000000.jsonl", "bb_20250101_000000"},
      {"  bb_20250101_000000  ", "bb_20250101_000000"},
      {"bb_1.jsonl.jsonl", "bb_1"},
      {"a-b_C9", "a-b_C9"},
      {"", std::nullopt},
      {".jsonl", std::nullopt},
      {"a b", std::nullopt},
      {"a.b", std::nullopt},
      {"../x", std::nullopt},
      {"a/b", std::nullopt},
      {"a\\b", std::nullopt},
      {"세션", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_session_id(c.in), c.out) << c.in;
}

TEST(DiagnosisNotes, ThresholdsInTheirOrder) {
  // The time is that of the last sample, so each crash case below has to end with sample 2 for
  // this text to match.
  const std::string crash_note =
      "이 세션은 정상 종료 표식(#SESSION_END) 없이 '2025-03-14 09:00:02' 시점에서 기록이 끊겼습니다. (종료 직전 최상위 "
      "프로세스: game.exe (12% · 640 MB))";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> notes;
  };
  // Notes come in a fixed order: crash, temperature, peak load, with the stable note only when
  // none of these applies. The cases set the limits: ACPI 91.0 is hot and 89.9 is not, GPU 88.0 is
  // hot, CPU 85.0 is a peak. The heat note quotes the session's maxima, but the normal-temperature
  // note quotes the last sample: 50.0 and not 89.9. Power counts from the last sample too, so 96 W
  // there is a peak, while 120 W followed by 50 W is not.
  const Case cases[] = {
      {"stable", line(sample(1)) + line(sample(2, 20.0f)) + "#SESSION_END\n",
       {"기록 구간 내 온도·부하가 안정 범위에서 동작했습니다 (마지막 기록: 2025-03-14 09:00:02, CPU 20.0%, RAM 40.0%)."}},
      {"crash and hot", line(sample(1, 10.0f, 91.0f)) + line(sample(2)),
       {crash_note,
        "고온 임계치 감지 — ACPI 최고 91.0°C / GPU 최고 측정 안 됨. 쿨러 먼지·서멀구리스 경화·팬 정지 여부를 우선 "
        "점검하세요."}},
      {"crash, normal temperature, peak",
       line(sample(1, 10.0f, 89.9f)) + line(sample(2, 10.0f, 50.0f, std::nullopt, 96.0f)),
       {crash_note,
        "종료 직전 온도는 정상 범위(ACPI 50.0°C, GPU 측정 안 됨)였습니다. 과열보다는 파워서플라이(PSU) +12V 전압 강하, RAM "
        "풀뱅크 오류, 절전/C-State 전환 불안정 가능성이 높습니다.",
        "피크 부하 감지 — 최대 CPU 10.0%, 마지막 GPU 소비전력 96.0 W. 순간 부하 시 전원 보호회로(OCP/UVP) 차단 가능성을 "
        "확인하세요."}},
      {"GPU exactly 88.0 is hot", line(sample(1, 10.0f, std::nullopt, 88.0f)) + "#SESSION_END\n",
       {"고온 임계치 감지 — ACPI 최고 측정 안 됨 / GPU 최고 88.0°C. 쿨러 먼지·서멀구리스 경화·팬 정지 여부를 우선 "
        "점검하세요."}},
      {"CPU exactly 85.0 is peak", line(sample(1, 85.0f)) + "#SESSION_END\n",
       {"피크 부하 감지 — 최대 CPU 85.0%, 마지막 GPU 소비전력 측정 안 됨. 순간 부하 시 전원 보호회로(OCP/UVP) 차단 가능성을 "
        "확인하세요."}},
      // No thermal zone and no GPU: nothing was measured, so nothing is called normal.
      {"crash without any temperature", line(sample(1)) + line(sample(2)),
       {crash_note,
        "종료 직전 온도는 측정되지 않았습니다(ACPI·GPU 온도 센서 값 없음). 과열 여부는 판단할 수 없으니, 파워서플라이(PSU) "
        "+12V 전압 강하, RAM 풀뱅크 오류, 절전/C-State 전환 불안정 가능성과 함께 냉각 상태도 점검하세요."}},
      {"crash with both temperatures", line(sample(1)) + line(sample(2, 10.0f, 45.0f, 61.5f)),
       {crash_note,
        "종료 직전 온도는 정상 범위(ACPI 45.0°C, GPU 61.5°C)였습니다. 과열보다는 파워서플라이(PSU) +12V 전압 강하, RAM "
        "풀뱅크 오류, 절전/C-State 전환 불안정 가능성이 높습니다."}},
      {"peak uses the last power only", line(sample(1, 10.0f, std::nullopt, std::nullopt, 120.0f)) +
                                            line(sample(2, 10.0f, std::nullopt, std::nullopt, 50.0f)) + "#SESSION_END\n",
       {"기록 구간 내 온도·부하가 안정 범위에서 동작했습니다 (마지막 기록: 2025-03-14 09:00:02, CPU 10.0%, RAM 40.0%)."}},
      {"no samples", "#SESSION_END\n", {"기록된 샘플이 없습니다."}},
  };
  for (const auto& c : cases) {
    auto [summary, samples] = summarize_session_text("bb_1", "p", c.content, false);
    // Both halves are needed: the summary gives the maxima and the verdict, the samples give the
    // last readings.
    EXPECT_EQ(diagnosis_notes(summary, samples), c.notes) << c.name;
  }
}

// The recorder here uses the system clock, so a session it records is named after the present and
// sorts after the files with names from 1999, 2000 and 2025 that the tests write.
class SessionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = BlackboxRecorder::create(dir_.path(), test::fake_sources(sensors_, timeutil::system_clock()),
                                         test::fast_timing());
  }
  void TearDown() override { recorder_->stop_recording(); }
  // Writes the file directly, without a lock, so the session counts as finished however its text
  // ends.
  void put(const std::string& name, const std::string& content) { test::write_text(dir_ / name, content); }

  test::TempDir dir_;
  std::shared_ptr<test::FakeSensors> sensors_ = std::make_shared<test::FakeSensors>();
  std::shared_ptr<BlackboxRecorder> recorder_;
};

TEST_F(SessionFolder, ListNewestFirstAndTheNewestSuspectedCrash) {
  put("bb_20250101_000000.jsonl", lines(1, 2));
  put("bb_20250102_000000.jsonl", lines(1, 3));
  put("bb_20250103_000000.jsonl", lines(1, 1) + "#SESSION_END\n");
  // The ending is matched by exact case, so this file is not a session although its name is the
  // newest.
  put("bb_20250104_000000.JSONL", lines(1, 1));
  put("notes.txt", "x");
  auto list = list_sessions(*recorder_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].session_id, "bb_20250103_000000");
  EXPECT_EQ(list[1].session_id, "bb_20250102_000000");
  EXPECT_EQ(list[2].session_id, "bb_20250101_000000");
  auto status = blackbox_status(*recorder_);
  ASSERT_TRUE(status.unclosed_crash_session);
  // 0103 is newer but closed, so the search passes over it; of the two crashes, 0102 is later than
  // 0101.
  EXPECT_EQ(status.unclosed_crash_session->session_id, "bb_20250102_000000");
  EXPECT_FALSE(status.recording);
  EXPECT_FALSE(status.active_session_id);
  EXPECT_FALSE(status.active_file_path);
  EXPECT_EQ(status.elapsed_seconds, 0u);
  EXPECT_FALSE(status.latest_sample);
  const std::string text = rec::to_text(status);
  EXPECT_TRUE(text.starts_with("{\"recording\":false,\"activeSessionId\":null,\"activeFilePath\":null,"
                               "\"samplesWritten\":0,\"elapsedSeconds\":0,\"storageDir\":"))
      << text;
  EXPECT_NE(text.find(",\"latestSample\":null,\"unclosedCrashSession\":{\"sessionId\":\"bb_20250102_000000\""),
            std::string::npos);

  auto missing = BlackboxRecorder::create(dir_ / "gone", test::fake_sources(sensors_, timeutil::system_clock()));
  // Removes the folder after the recorder was created for it, so the calls below meet a path that
  // does not exist. They must answer empty, not fail.
  fs::remove_all(dir_ / "gone");
  EXPECT_TRUE(list_sessions(*missing).empty());
  EXPECT_EQ(clear_sessions(*missing), 0u);
  EXPECT_FALSE(blackbox_status(*missing).unclosed_crash_session);
}

TEST_F(SessionFolder, DetailByIdWithTheLastSixtySamples) {
  put("bb_20250101_000000.jsonl", lines(1, 100));
  for (const char* id : {"bb_20250101_000000", "bb_20250101_000000.jsonl", " bb_20250101_000000 "}) {
    auto d = read_session_detail(*recorder_, id);
    ASSERT_TRUE(d) << id;
    EXPECT_EQ(d.value().summary.sample_count, 100u);
    ASSERT_EQ(d.value().tail_samples.size(), 60u);
    // The tail is the last 60 of 100 samples, 41 to 100, while the count in the summary still
    // covers the whole file.
    EXPECT_EQ(d.value().tail_samples.front().timestamp_ms, 41);
    EXPECT_EQ(d.value().tail_samples.back().timestamp_ms, 100);
    // These samples carry no temperature, so the second note is the one that says none was
    // measured.
    EXPECT_EQ(d.value().diagnosis_notes.size(), 2u);  // crash, normal temperature
  }
  for (const char* bad : {"", ".jsonl", "a b", "a.b", "../bb_20250101_000000", "a\\b"}) {
    auto d = read_session_detail(*recorder_, bad);
    ASSERT_FALSE(d) << bad;
    // A malformed id gets its own message. The one for a session that cannot be found appears only
    // for a well-formed id, as in the next case.
    EXPECT_EQ(d.error(), "잘못된 블랙박스 세션 ID입니다.") << bad;
  }
  auto missing = read_session_detail(*recorder_, "bb_20990101_000000");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "블랙박스 세션을 찾을 수 없습니다: bb_20990101_000000");
  // Something with the right name exists but is a folder, so the answer is that the session is
  // unreadable, not that it is missing.
  fs::create_directories(dir_ / "bb_dir.jsonl");
  auto unreadable = read_session_detail(*recorder_, "bb_dir");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "블랙박스 세션 파일이 비어 있거나 손상되었습니다.");
}

// Windows matches file names ignoring case; the session rule does not: a
// file the list does not show is neither opened by the detail, nor pruned,
// nor cleared, on either system.
TEST_F(SessionFolder, OneSpellingRuleForTheListTheDetailThePruneAndTheClear) {
  put("Foreign.JSONL", lines(1, 3));
  put("bb_20250101_000000.jsonl", lines(1, 2) + "#SESSION_END\n");
  // With the file above this makes 12 sessions, two more than the prune keeps, so the count of 10
  // below shows that it really deleted some.
  for (int i = 2; i <= 12; ++i) put(fmt::format("bb_202501{:02}_000000.jsonl", i), lines(1, 1) + "#SESSION_END\n");
  auto list = list_sessions(*recorder_);
  ASSERT_EQ(list.size(), 12u);
  for (const auto& s : list) EXPECT_NE(s.session_id, "Foreign");

  // Ids differing only in case must miss as well, so the lookup cannot be left to the file system,
  // which on some systems would match them.
  for (const char* id : {"Foreign", "FOREIGN", "BB_20250101_000000", "Bb_20250101_000000"}) {
    auto d = read_session_detail(*recorder_, id);
    ASSERT_FALSE(d) << id;
    // rfind with position 0 tests for a prefix: the result is 0 only if the message begins with
    // this text.
    EXPECT_EQ(d.error().rfind("블랙박스 세션을 찾을 수 없습니다: ", 0), 0u) << id << ": " << d.error();
  }
  ASSERT_TRUE(read_session_detail(*recorder_, "bb_20250101_000000"));

  prune_sessions(dir_.path(), {});
  EXPECT_TRUE(fs::exists(dir_ / "Foreign.JSONL"));
  EXPECT_EQ(list_sessions(*recorder_).size(), 10u);
  EXPECT_EQ(clear_sessions(*recorder_), 10u);
  EXPECT_TRUE(fs::exists(dir_ / "Foreign.JSONL"));
  EXPECT_TRUE(list_sessions(*recorder_).empty());
}

// A second instance of the program (Part of the design: instances may run
// side by side) over the same folder: the session the first records is live
// there too, never a suspected crash, and neither its clear nor its prune
// deletes it.
TEST_F(SessionFolder, ASessionAnotherInstanceRecordsIsLiveThereAndKeptFromItsClear) {
  put("bb_20000101_000000.jsonl", lines(1, 2));  // a real crash of earlier
  ASSERT_TRUE(recorder_->start_recording().ok());
  const auto active = recorder_->active_session();
  ASSERT_TRUE(active);
  ASSERT_TRUE(test::eventually([&] { return recorder_->samples_written() > 0; }));

  // Both recorders live in one process, so the lock must show as held even there. A POSIX record
  // lock belongs to the process and would not conflict with itself.
  auto other = BlackboxRecorder::create(dir_.path(), test::fake_sources(sensors_, timeutil::system_clock()),
                                        test::fast_timing());
  EXPECT_FALSE(other->recording());
  auto list = list_sessions(*other);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].session_id, active->session_id);
  EXPECT_EQ(list[0].verdict, "기록 중 (실시간 1초 저장)");
  EXPECT_FALSE(list[0].suspected_crash);
  auto status = blackbox_status(*other);
  ASSERT_TRUE(status.unclosed_crash_session);
  // The file being recorded is newer and has no marker yet, but as a live session it is skipped
  // and the old crash is reported.
  EXPECT_EQ(status.unclosed_crash_session->session_id, "bb_20000101_000000");
  auto detail = read_session_detail(*other, active->session_id);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail.value().summary.verdict, "기록 중 (실시간 1초 저장)");

  EXPECT_EQ(clear_sessions(*other), 1u);  // only the old crash
  EXPECT_TRUE(fs::exists(active->file_path));
  // Twelve more old sessions, so the prune below has more than it keeps and must delete.
  for (int i = 1; i <= 12; ++i) put(fmt::format("bb_1999{:02}01_000000.jsonl", i), lines(1, 1));
  // Pretend the recording sorts among the oldest: its name is protected by its lock alone.
  prune_sessions(dir_.path(), dir_ / "bb_00000000_000000.jsonl");
  EXPECT_TRUE(fs::exists(active->file_path));

  recorder_->stop_recording();
  auto after = read_session_detail(*other, active->session_id);
  ASSERT_TRUE(after);
  // The lock went with the stop, so the verdict now comes from the text, which ends in the marker.
  EXPECT_EQ(after.value().summary.verdict, "정상 종료");
}

// While a rewrite moves the file, the lock passes from the ".tmp" sibling to
// the file: a sibling that is locked keeps the session live, and is no
// leftover for the prune.
TEST_F(SessionFolder, ALockedSiblingKeepsTheSessionLiveAndIsNotPruned) {
  const fs::path file = dir_ / "bb_20250101_000000.jsonl";
  put("bb_20250101_000000.jsonl", lines(1, 5));
  // Creates the sibling empty and holds it open, as in the middle of a rewrite. The session file
  // itself is not locked at any point in this test.
  auto sibling = platform::SyncedFile::open(session_tmp_path(file), platform::SyncedFile::Mode::Truncate);
  ASSERT_TRUE(sibling) << sibling.error();
  ASSERT_TRUE(sibling.value().lock_exclusive());
  EXPECT_TRUE(session_is_live(file));
  auto list = list_sessions(*recorder_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].verdict, "기록 중 (실시간 1초 저장)");
  prune_sessions(dir_.path(), {});
  EXPECT_TRUE(fs::exists(session_tmp_path(file)));
  // The clear leaves a live session alone and does not count it.
  EXPECT_EQ(clear_sessions(*recorder_), 0u);
  // Closing releases the lock. With the same files on disk, the session turns from live into a
  // suspected crash and the sibling into a leftover that the next prune removes.
  ASSERT_TRUE(sibling.value().close());
  EXPECT_FALSE(session_is_live(file));
  EXPECT_EQ(list_sessions(*recorder_)[0].verdict, "비정상 종료 의심 (#SESSION_END 미기록)");
  prune_sessions(dir_.path(), {});
  EXPECT_FALSE(fs::exists(session_tmp_path(file)));
}

// A file larger than any session (a foreign one, say) is read no further
// than a session's largest size: its end.
TEST_F(SessionFolder, ReadsAreCappedAtASessionsLargestSize) {
  std::string big;
  const std::string one = line(sample(100000));
  // 2000 lines more than fit under the cap, so the start of the file must be left out.
  const std::size_t n = kSessionFileReadCap / one.size() + 2000;
  // The numbers begin at 100000 to keep six digits throughout. Equal line lengths make the
  // expected count a plain division.
  for (std::size_t i = 0; i < n; ++i) big += line(sample(100000 + static_cast<int>(i)));
  ASSERT_EQ(big.size(), n * one.size());  // every line the same length
  // The cap must fall inside a line, or the case of a cut first line would not be tested. With
  // lines of 300 bytes and a cap of 1000, three whole lines are kept and the 100 bytes before them
  // are dropped.
  ASSERT_NE(kSessionFileReadCap % one.size(), 0u);
  put("bb_20250101_000000.jsonl", big);
  auto read = read_session_summary(dir_ / "bb_20250101_000000.jsonl", std::nullopt);
  ASSERT_TRUE(read);
  // The lines wholly inside the last kSessionFileReadCap bytes; the cut one is dropped.
  EXPECT_EQ(read->second.size(), kSessionFileReadCap / one.size());
  // The newest sample survives: the cap cuts from the front of the file, where the oldest samples
  // are.
  EXPECT_EQ(read->second.back().timestamp_ms, 100000 + static_cast<std::int64_t>(n) - 1);
}

TEST_F(SessionFolder, ClearWhileRecordingKeepsTheActiveFileAndLeftovers) {
  put("bb_20000101_000000.jsonl", lines(1, 2));
  put("bb_20000102_000000.jsonl", lines(1, 2) + "#SESSION_END\n");
  ASSERT_TRUE(recorder_->start_recording().ok());
  const auto active = recorder_->active_session();
  ASSERT_TRUE(active);
  ASSERT_TRUE(test::eventually([&] { return recorder_->samples_written() > 0; }));
  // Written after the start, so nothing the start does to the folder can have removed it before
  // the clear runs.
  put("bb_20000102_000000.jsonl.tmp", "x");
  auto list = list_sessions(*recorder_);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].session_id, active->session_id);
  EXPECT_EQ(list[0].verdict, "기록 중 (실시간 1초 저장)");
  auto status = blackbox_status(*recorder_);
  EXPECT_TRUE(status.recording);
  EXPECT_EQ(status.active_session_id, active->session_id);
  EXPECT_TRUE(status.latest_sample);
  ASSERT_TRUE(status.unclosed_crash_session);
  EXPECT_EQ(status.unclosed_crash_session->session_id, "bb_20000101_000000");

  // The crash and the closed session. The leftover ".tmp" is neither counted nor deleted here, and
  // the active file stays.
  EXPECT_EQ(clear_sessions(*recorder_), 2u);
  EXPECT_TRUE(fs::exists(active->file_path));
  EXPECT_FALSE(fs::exists(dir_ / "bb_20000101_000000.jsonl"));
  EXPECT_TRUE(fs::exists(dir_ / "bb_20000102_000000.jsonl.tmp"));
  recorder_->stop_recording();
  EXPECT_FALSE(fs::exists(dir_ / "bb_20000102_000000.jsonl.tmp"));  // the stop's pruning takes it
  auto after = list_sessions(*recorder_);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].verdict, "정상 종료");
}

}  // namespace
}  // namespace zov::monitor
