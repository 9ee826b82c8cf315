/*
 * Checks how a CBS log is reduced to a summary of the latest SFC run. The tail of the log is read
 * through a LogSource, cut into lines, and dated [SR] lines are grouped into runs by their time
 * gaps; the last run then yields the file lists, batch count, key lines and status. Most tests
 * write a small log and compare the result. Those about open, seek and read failures pass their
 * own opener to summarize_cbs_log instead, and clean_sr_path is also tested by itself with a
 * table.
 */
#include "repair_mod/sfc_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "support/scratch.hpp"

namespace zov::repair {
namespace {

namespace fs = std::filesystem;

// Builds one log line in the layout the parser expects: 19 characters of time, filler, the [SR]
// marker, then the message, ended by CR LF. Tests that need an undated, unmarked or unterminated
// line write it by hand.
std::string sr(std::string_view time, std::string_view text) {
  return std::string(time) + ", Info                  CSI    00000001 [SR] " + std::string(text) + "\r\n";
}

// dir has to stay declared before log, since members are initialised in declaration order and log
// is built from dir.
class SfcSummary : public ::testing::Test {
 protected:
  SfcCbsSummary summarize(const std::string& content) {
    test::write_text(log, content);
    return summarize_cbs_log(log);
  }
  test::TempDir dir;
  fs::path log = dir / "CBS.log";
};

TEST_F(SfcSummary, FixtureLogThroughTheMappedSystemDrive) {
  // Set before the report is read, so that the system drive resolves to the temporary folder. The
  // report still names the C: path, not the folder that was really read.
  test::ScopedEnv drive{"ZOV_SYSTEM_DRIVE", dir.path().string()};
  fs::create_directories(dir / "Windows/Logs/CBS");
  fs::copy_file(fs::path(ZOV_FIXTURES_DIR) / "cbs" / "CBS.log", dir / "Windows/Logs/CBS/CBS.log");
  const SfcCbsSummary s = read_sfc_cbs_report();
  EXPECT_EQ(rec::to_text(s),
            R"({"found":true,"logPath":"C:\\Windows\\Logs\\CBS\\CBS.log","sessionStart":"2024-03-01 10:00:05",)"
            R"("sessionEnd":"2024-03-01 10:05:00","status":"unrepairable",)"
            R"j("summary":"복구 불가 파일 2개 발견 (DISM 이미지 복구 후 SFC 재실행 권장)",)j"
            R"("repairedFiles":["C:\\Windows\\System32\\drivers\\etc\\hosts"],)"
            R"("unrepairableFiles":["[l:18]\"Amd64\\CNBJ2530.GPD\" of prncacla.inf, Version = 10.0.19041.1",)"
            R"("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\CNBJ2530.GPD"],"verifiedBatches":2,)"
            R"("keySrLines":["2024-03-01 10:02:00, Info                  CSI    00000004 [SR] Repairing corrupted file )"
            R"(\\??\\C:\\\\Windows\\\\System32\\\\drivers\\\\etc\\\\hosts from store",)"
            R"("2024-03-01 10:02:01, Info                  CSI    00000005 [SR] Repairing file )"
            R"(\\??\\C:\\\\Windows\\\\System32\\\\drivers\\\\etc\\\\hosts from store",)"
            R"("2024-03-01 10:03:00, Info                  CSI    00000006 [SR] Cannot repair member file )"
            R"([l:18]\"Amd64\\CNBJ2530.GPD\" of prncacla.inf, Version = 10.0.19041.1",)"
            R"("2024-03-01 10:03:10, Info                  CSI    00000007 [SR] Could not reproject corrupted file )"
            R"(\\??\\C:\\\\Windows\\\\System32\\\\spool\\\\drivers\\\\x64\\\\3\\\\CNBJ2530.GPD"]})");
}

TEST_F(SfcSummary, ProblemsWithTheLogAreResults) {
  // logPath in the result is the fixed Windows path, whatever path was passed in.
  SfcCbsSummary s = summarize_cbs_log(dir / "missing.log");
  EXPECT_EQ(rec::to_text(s), R"({"found":false,"logPath":"C:\\Windows\\Logs\\CBS\\CBS.log","sessionStart":"-",)"
                             R"("sessionEnd":"-","status":"not_found","summary":"CBS.log 파일을 찾을 수 없습니다.",)"
                             R"("repairedFiles":[],"unrepairableFiles":[],"verifiedBatches":0,"keySrLines":[]})");

  // A folder of that name exists but is no log file, so it gives the same result as a missing one.
  fs::create_directories(dir / "folder" / "CBS.log");
  s = summarize_cbs_log(dir / "folder" / "CBS.log");
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.status, "not_found");
  EXPECT_EQ(s.summary, "CBS.log 파일을 찾을 수 없습니다.");

  // The log exists and has a finding, so the failure can come only from the opener. Its status is
  // the same not_found; just the summary text tells a log that can't be opened from one that is
  // absent.
  test::write_text(log, sr("2024-03-01 10:00:00", "Repairing file C:\\x.dll"));
  s = summarize_cbs_log(log, [](const fs::path&) -> Result<std::unique_ptr<LogSource>> {
    return fail("Permission denied (os error 13)");
  });
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.status, "not_found");
  EXPECT_EQ(s.summary, "CBS.log 열기 권한이 없거나 파일이 잠겨 있습니다.");
  EXPECT_TRUE(s.repaired_files.empty());

  // Three ways to end up with no usable line: nothing at all, no [SR] marker, and [SR] lines that
  // are too short or carry month 13. The log was read, so found is true and the status is clean,
  // but the summary says that no check was recorded, unlike the summary of a run without damage.
  for (const std::string& content : {std::string(), std::string("2024-03-01 10:00:00, Info CBS no checker here\r\n"),
                                    std::string("[SR] short\n2024-13-01 10:00:00 [SR] Repairing file C:\\x\n")}) {
    s = summarize(content);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.status, "clean");
    EXPECT_EQ(s.summary, "최근 CBS.log에 SFC([SR]) 검사 기록이 없습니다.");
    EXPECT_EQ(s.session_start, "-");
    EXPECT_EQ(s.session_end, "-");
    EXPECT_EQ(s.verified_batches, 0u);
  }
}

TEST_F(SfcSummary, SessionSplitsAfterMoreThan600Seconds) {
  struct Case {
    std::string second_run_time;
    std::string start;
    std::uint64_t batches;
  };
  // The gap counts in both directions. In the last case the second line is 600 s earlier and stays
  // in the run, so start is 10:00:00 and end is 09:50:00: both follow the order of lines in the
  // log, not the smallest and largest time.
  const Case cases[] = {
      {"2024-03-01 10:10:00", "2024-03-01 10:00:00", 2},  // 600 s: one run
      {"2024-03-01 10:10:01", "2024-03-01 10:10:01", 1},  // 601 s: only the later run
      {"2024-02-29 23:59:59", "2024-02-29 23:59:59", 1},  // back in time by more than 600 s
      {"2024-03-01 09:50:00", "2024-03-01 10:00:00", 2},  // back by exactly 600 s
  };
  for (const auto& c : cases) {
    const SfcCbsSummary s =
        summarize(sr("2024-03-01 10:00:00", "Verify complete") + sr(c.second_run_time, "Verify complete"));
    EXPECT_EQ(s.session_start, c.start) << c.second_run_time;
    EXPECT_EQ(s.session_end, c.second_run_time);
    EXPECT_EQ(s.verified_batches, c.batches) << c.second_run_time;
  }
  // Across midnight and a month end the times count as calendar seconds.
  SfcCbsSummary s = summarize(sr("2024-02-29 23:55:00", "Verify complete") + sr("2024-03-01 00:05:00", "Verify complete"));
  EXPECT_EQ(s.session_start, "2024-02-29 23:55:00");

  // Lines that are not kept never split a run: a short one, an undated one,
  // one without [SR], one that starts with multibyte text.
  s = summarize(sr("2024-03-01 10:00:00", "Repairing file C:\\a.dll") + "[SR] x\r\n" +
                "2025-01-01 00:00:00 no marker\r\n" + "가나다라마바사아자차카타파하 [SR] Repairing file C:\\z\r\n" +
                sr("2024-03-01 10:09:00", "Repairing file C:\\b.dll"));
  EXPECT_EQ(s.session_start, "2024-03-01 10:00:00");
  EXPECT_EQ(s.repaired_files, (std::vector<std::string>{"C:\\a.dll", "C:\\b.dll"}));
}

TEST_F(SfcSummary, FindingsStatusAndKeyLines) {
  // Repaired three times: listed once; repaired only gives "repaired".
  std::string content = sr("2024-03-01 10:00:00", "Repairing file \\??\\C:\\\\W\\\\x.dll from store");
  content += sr("2024-03-01 10:00:01", "Repairing corrupted file C:\\W\\x.dll");
  content += sr("2024-03-01 10:00:02", "Repairing file \"C:\\W\\x.dll\"");
  content += sr("2024-03-01 10:00:03", "Repairing file C:\\w\\X.dll");  // another case: another file
  SfcCbsSummary s = summarize(content);
  EXPECT_EQ(s.status, "repaired");
  EXPECT_EQ(s.repaired_files, (std::vector<std::string>{"C:\\W\\x.dll", "C:\\w\\X.dll"}));
  EXPECT_EQ(s.summary, "손상된 파일 2개 발견 및 자동 복구 완료");

  // One repaired and two unrepairable: "unrepairable" with 2.
  content = sr("2024-03-01 10:00:00", "Repairing file C:\\a.dll");
  content += sr("2024-03-01 10:00:01", "Cannot repair member file C:\\b.dll");
  content += sr("2024-03-01 10:00:02", "Could not reproject corrupted file C:\\c.dll");
  // b.dll comes a second time, so three unrepairable lines give two files, in order of first
  // appearance.
  content += sr("2024-03-01 10:00:03", "Cannot repair member file C:\\b.dll");
  s = summarize(content);
  EXPECT_EQ(s.status, "unrepairable");
  EXPECT_EQ(s.summary, "복구 불가 파일 2개 발견 (DISM 이미지 복구 후 SFC 재실행 권장)");
  EXPECT_EQ(s.repaired_files, std::vector<std::string>{"C:\\a.dll"});
  EXPECT_EQ(s.unrepairable_files, (std::vector<std::string>{"C:\\b.dll", "C:\\c.dll"}));

  // A phrase followed by nothing usable adds no file but is a key line; one
  // line can add to both lists.
  content = sr("2024-03-01 10:00:00", "Repairing file   \"\"  ");
  // Each list takes everything after its own phrase: the repaired entry swallows the second phrase
  // as part of its path, while the unrepairable entry starts after it and is just C:\e.dll.
  content += sr("2024-03-01 10:00:01", "Repairing file C:\\d.dll; Cannot repair member file C:\\e.dll");
  content += sr("2024-03-01 10:00:02", "Hashes for file member do not match");
  content += sr("2024-03-01 10:00:03", "Transaction completed");
  content += sr("2024-03-01 10:00:04", "Verify complete");
  s = summarize(content);
  EXPECT_EQ(s.repaired_files, std::vector<std::string>{"C:\\d.dll; Cannot repair member file C:\\e.dll"});
  EXPECT_EQ(s.unrepairable_files, std::vector<std::string>{"C:\\e.dll"});
  // Five lines went in and four are key lines. The first shows that trailing white space is
  // trimmed from the kept text, though the inner spaces stay.
  ASSERT_EQ(s.key_sr_lines.size(), 4u);
  EXPECT_EQ(s.key_sr_lines[0], "2024-03-01 10:00:00, Info                  CSI    00000001 [SR] Repairing file   \"\"");
  EXPECT_EQ(s.verified_batches, 1u);

  // At most 60 key lines, the first ones, each with its time text.
  content.clear();
  // One line per second, from 10:00:00 to 10:01:00. The 61st is not kept as a key line but still
  // sets session_end, so the limit does not stop the scan. The word corrupted makes a key line
  // without naming a file, which leaves the status clean.
  for (int i = 0; i < 61; ++i)
    content += sr(fmt::format("2024-03-01 10:{:02}:{:02}", i / 60, i % 60), fmt::format("corrupted {}", i));
  s = summarize(content);
  ASSERT_EQ(s.key_sr_lines.size(), 60u);
  EXPECT_TRUE(s.key_sr_lines[59].starts_with("2024-03-01 10:00:59,"));
  EXPECT_TRUE(s.key_sr_lines[59].ends_with("corrupted 59"));
  EXPECT_EQ(s.session_end, "2024-03-01 10:01:00");
  EXPECT_EQ(s.status, "clean");
  EXPECT_EQ(s.summary, "무결성 위반 없음 \xE2\x80\x94 손상된 시스템 파일이 발견되지 않았습니다.");
}

TEST(CleanSrPath, Table) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\\??\\C:\\\\Windows\\\\x.dll from store", "C:\\Windows\\x.dll"},
      {"  \\??\\C:\\Windows\\x.dll  ", "C:\\Windows\\x.dll"},
      {"\"C:\\a b\\x.dll\"", "C:\\a b\\x.dll"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},          // three backslashes become two
      {"C:\\a\\\\\\\\b", "C:\\a\\\\b"},        // four become two
      {"a from store b from store c", "a from store b"},  // cut at the last one
      {"x from store", "x"},
      {"x from storehouse", "x"},
      {"   ", ""},
      {"\"\"", ""},
      {"\u3000C:\\x\u00A0", "C:\\x"},  // Unicode white space
      {"\\??\\", ""},
      {"??\\C:\\x", "??\\C:\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_sr_path(c.in), c.out) << c.in;
}

// The window of the last 8 MiB: a log of exactly 8 MiB is read whole, one
// byte more and the first line goes.
TEST_F(SfcSummary, ReadWindowOfTheLast8MiB) {
  // first and last are 300 s apart and so belong to one run. When first is read, it supplies
  // session_start; when it is dropped, session_start moves to 10:05:00.
  const std::string first = sr("2024-03-01 10:00:00", "Repairing file C:\\first.dll");
  const std::string last = sr("2024-03-01 10:05:00", "Verify complete");
  // Pads head to exactly total bytes with last at the end. The loop stops with 1 to 100 bytes
  // still to fill, so the count of y characters is 0 to 99 and the subtraction cannot wrap. The
  // size check is an EXPECT because ASSERT macros need a function that returns void.
  auto sized = [&](std::uint64_t total, const std::string& head) {
    std::string filler_line(99, 'x');
    filler_line.push_back('\n');
    std::string content = head;
    while (content.size() + filler_line.size() + last.size() < total) content += filler_line;
    content += std::string(total - content.size() - last.size() - 1, 'y') + "\n";
    content += last;
    EXPECT_EQ(content.size(), total);
    return content;
  };
  SfcCbsSummary s = summarize(sized(kCbsReadWindow, first));
  EXPECT_EQ(s.repaired_files, std::vector<std::string>{"C:\\first.dll"});
  EXPECT_EQ(s.session_start, "2024-03-01 10:00:00");

  s = summarize(sized(kCbsReadWindow + 1, "x" + first));  // the window starts at "first"'s first byte
  EXPECT_TRUE(s.repaired_files.empty());
  EXPECT_EQ(s.session_start, "2024-03-01 10:05:00");

  s = summarize(sized(kCbsReadWindow + 1, first));  // the window cuts "first" after its first byte
  EXPECT_TRUE(s.repaired_files.empty());

  // The window begins exactly at the start of a line: that line goes too.
  const std::string tail_line = "2024-03-01 10:00:00 [SR] Repairing file C:\\cut.dll\n";
  // The head is 19 + 1 = 20 bytes, the same as the excess over the window, so reading starts at
  // the first byte of tail_line. The one verified batch comes from last and shows that later lines
  // survive.
  s = summarize(sized(kCbsReadWindow + 20, "0123456789012345678" + std::string("9") + tail_line));
  EXPECT_TRUE(s.repaired_files.empty());
  EXPECT_EQ(s.verified_batches, 1u);
}

// A source whose seek or read fails part-way.
class ScriptedSource final : public LogSource {
 public:
  ScriptedSource(std::string data, std::uint64_t size, bool seek_ok, std::size_t fail_after)
      : data_(std::move(data)), size_(size), seek_ok_(seek_ok), fail_after_(fail_after) {}
  std::optional<std::uint64_t> size() const override { return size_; }
  bool seek(std::uint64_t offset) override {
    if (!seek_ok_) return false;
    // Clamped so that data_.size() - pos_ in read cannot wrap below zero.
    pos_ = std::min<std::uint64_t>(offset, data_.size());
    return true;
  }
  Result<std::size_t> read(char* buf, std::size_t n) override {
    if (pos_ >= fail_after_) return fail("Input/output error (os error 5)");
    // The smallest of buffer, remaining data and distance to the failure point. When the data is
    // used up this is 0, and read returns 0 rather than an error.
    const std::size_t k = std::min<std::size_t>({n, data_.size() - pos_, fail_after_ - pos_});
    std::copy_n(data_.data() + pos_, k, buf);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  std::uint64_t size_;
  bool seek_ok_;
  std::size_t fail_after_;
  std::size_t pos_ = 0;
};

TEST_F(SfcSummary, FailedSeekReadsFromTheStartAndReadErrorsKeepWhatWasRead) {
  // The file exists but is empty, so every finding below must come from the scripted source.
  test::write_text(log, "");
  const std::string content = sr("2024-03-01 10:00:00", "Repairing file C:\\one.dll") +
                              sr("2024-03-01 10:00:01", "Repairing file C:\\two.dll") +
                              sr("2024-03-01 10:00:02", "Repairing file C:\\three.dll");
  auto opener = [&](std::uint64_t size, bool seek_ok, std::size_t fail_after) {
    // Captured by value: size, seek_ok and fail_after are parameters of the outer lambda and are
    // gone by the time the opener is called.
    return [=](const fs::path&) -> Result<std::unique_ptr<LogSource>> {
      return std::unique_ptr<LogSource>(std::make_unique<ScriptedSource>(content, size, seek_ok, fail_after));
    };
  };
  // A large reported length whose seek fails: from the start, first line dropped.
  SfcCbsSummary s = summarize_cbs_log(log, opener(kCbsReadWindow * 2, false, SIZE_MAX));
  EXPECT_EQ(s.repaired_files, (std::vector<std::string>{"C:\\two.dll", "C:\\three.dll"}));

  // A read error in the middle of the third line: the first two count.
  const std::size_t third = content.rfind("2024-03-01 10:00:02");
  // Ten bytes of the third line arrive, just its date 2024-03-01. Without a full time and an [SR]
  // marker that remnant adds nothing. The reported size fits the window, so one.dll is kept this
  // time.
  s = summarize_cbs_log(log, opener(content.size(), true, third + 10));
  EXPECT_EQ(s.repaired_files, (std::vector<std::string>{"C:\\one.dll", "C:\\two.dll"}));

  // No length: read whole, nothing dropped.
  class NoSize final : public LogSource {
   public:
    // The size of 0 given to inner_ is never reported, because size() below answers with no value;
    // seek and read are passed through.
    explicit NoSize(std::string d) : inner_(std::move(d), 0, true, SIZE_MAX) {}
    std::optional<std::uint64_t> size() const override { return std::nullopt; }
    bool seek(std::uint64_t o) override { return inner_.seek(o); }
    Result<std::size_t> read(char* b, std::size_t n) override { return inner_.read(b, n); }

   private:
    ScriptedSource inner_;
  };
  s = summarize_cbs_log(log, [&](const fs::path&) -> Result<std::unique_ptr<LogSource>> {
    return std::unique_ptr<LogSource>(std::make_unique<NoSize>(content));
  });
  EXPECT_EQ(s.repaired_files.size(), 3u);
}

TEST_F(SfcSummary, InvalidBytesAndLastLineWithoutLineFeed) {
  // The stray byte becomes the replacement character U+FFFD instead of costing the line. The
  // second line is written by hand because sr would end it with CR LF; its shorter filler also
  // shows that the spacing before [SR] does not matter.
  const SfcCbsSummary s = summarize(sr("2024-03-01 10:00:00", "Repairing file C:\\\xFF.dll") +
                                    "2024-03-01 10:00:01, Info CSI [SR] Repairing file C:\\end.dll");
  EXPECT_EQ(s.repaired_files, (std::vector<std::string>{"C:\\\xEF\xBF\xBD.dll", "C:\\end.dll"}));
  EXPECT_EQ(s.session_end, "2024-03-01 10:00:01");
}

}  // namespace
}  // namespace zov::repair
