// A real recording in another process (zov-invoke reading its commands from
// a file), killed outright again and again at random moments: every session
// file must read back each complete line, lack the end marker and be judged
// a suspected crash; a polite end request closes the session instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "common/json_read.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "support/fake_sensors.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder and a child process that records into it. The child and the
// later invoke() runs must agree on the folder, which they find through LOCALAPPDATA.
class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // The long sleep keeps the child recording until the test kills it or asks it to end.
    test::write_text(input_, "start_blackbox_recording\nsleep 600000\n");
    fs::create_directories(data_);
  }

  Result<platform::ChildProcess> start_recording_process() {
    return platform::ChildProcess::start_with_input(ZOV_INVOKE_PATH, {}, input_);
  }

  // The newest session file, once it holds at least one complete line.
  std::optional<fs::path> wait_for_first_line(const std::set<fs::path>& before) {
    std::optional<fs::path> found;
    test::eventually(
        [&] {
          std::error_code ec;
          // The error code keeps a folder that does not exist yet from throwing: the loop then
          // sees no entries and the next poll tries again.
          for (const auto& e : fs::directory_iterator(blackbox_, ec)) {
            if (e.path().extension() != ".jsonl" || before.count(e.path())) continue;
            // A file without a line feed holds at most a partial line, so it does not count as
            // started.
            if (test::read_text(e.path()).find('\n') != std::string::npos) found = e.path();
          }
          return found.has_value();
        },
        std::chrono::milliseconds(30000));
    return found;
  }

  std::set<fs::path> sessions_now() {
    std::set<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(blackbox_, ec)) out.insert(e.path());
    return out;
  }

  // Runs one command in a further process and waits for it. On failure the text is empty, so the
  // caller's search for an expected string fails as well.
  std::string invoke(const std::string& command) {
    auto run = platform::process_launcher().run_captured(ZOV_INVOKE_PATH, {command}, std::chrono::seconds(60));
    EXPECT_TRUE(run) << (run ? "" : run.error());
    return run ? run.value().stdout_text : std::string();
  }

  // Members are initialized in the order they are declared: dir_ must come first because the paths
  // and local_ are built from it, and blackbox_ needs data_.
  test::TempDir dir_;
  fs::path data_ = dir_ / "local";
  fs::path blackbox_ = data_ / "ZOV_AVODUZ" / "blackbox";
  fs::path input_ = dir_ / "input.txt";
  // Must name the same folder as data_, or the tests would look for session files where no process
  // writes them.
  test::ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};
  test::ScopedEnv asan_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
};

TEST_F(CrashSafety, AKilledRecordingKeepsEveryCompleteLineAndIsJudgedACrash) {
  // A fixed seed gives the same sequence of delays, 0 to 2499 ms, on each run.
  std::mt19937 rng(20251219);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The rounds share one folder, so files left by earlier kills must be excluded when looking
    // for the new session.
    const auto before = sessions_now();
    auto child = start_recording_process();
    ASSERT_TRUE(child) << child.error();
    auto file = wait_for_first_line(before);
    ASSERT_TRUE(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 2500));
    child.value().kill();
    // Waiting for the process to be gone ensures that the file no longer changes between reading
    // it here and asking for its status below.
    ASSERT_TRUE(child.value().wait_for(std::chrono::seconds(30)));

    const std::string text = test::read_text(*file);
    EXPECT_EQ(text.find("#SESSION_END"), std::string::npos);
    std::size_t complete = 0, start = 0;
    for (;;) {
      const auto nl = text.find('\n', start);
      // Text after the last line feed is a line the kill may have cut, so it is neither parsed nor
      // counted: "a\nb\nc" counts as 2.
      if (nl == std::string::npos) break;
      auto s = deserialize_live_sensor_sample(std::string_view(text).substr(start, nl - start));
      EXPECT_TRUE(s) << text.substr(start, nl - start);
      ++complete;
      start = nl + 1;
    }
    ASSERT_GE(complete, 1u);

    const std::string id = file->stem().string();
    const std::string status = invoke("get_blackbox_status");
    EXPECT_NE(status.find("\"unclosedCrashSession\":{\"sessionId\":\"" + id + "\""), std::string::npos) << status;
    // The closing comma is part of the search, so a count of 1 cannot match 12.
    EXPECT_NE(status.find("\"sampleCount\":" + std::to_string(complete) + ","), std::string::npos) << status;
    const std::string list = invoke("list_blackbox_sessions");
    const auto at = list.find("\"sessionId\":\"" + id + "\"");
    ASSERT_NE(at, std::string::npos) << list;
    // Searching from this session's id onward avoids picking up the verdict of an earlier round.
    const auto verdict = list.find("\"verdict\":", at);
    // The expected text takes exactly 60 bytes in UTF-8, at 3 bytes per Hangul syllable, so a
    // longer wording needs a longer cut.
    EXPECT_EQ(list.substr(verdict, 60).find("\"verdict\":\"비정상 종료 의심 (#SESSION_END 미기록)\""), 0u) << list;
  }
}

// Two instances of the program over one data folder: while the first
// records, the second sees that session as live, never as a suspected
// crash, and its clear leaves the file alone.
TEST_F(CrashSafety, ARecordingOfAnotherInstanceIsLiveThereAndItsClearLeavesIt) {
  auto child = start_recording_process();
  ASSERT_TRUE(child) << child.error();
  auto file = wait_for_first_line({});
  ASSERT_TRUE(file);
  const std::string id = file->stem().string();

  const std::string status = invoke("get_blackbox_status");
  EXPECT_NE(status.find("\"unclosedCrashSession\":null"), std::string::npos) << status;
  const std::string list = invoke("list_blackbox_sessions");
  const auto at = list.find("\"sessionId\":\"" + id + "\"");
  ASSERT_NE(at, std::string::npos) << list;
  const auto verdict = list.find("\"verdict\":", at);
  EXPECT_EQ(list.substr(verdict, 60).find("\"verdict\":\"기록 중 (실시간 1초 저장)\""), 0u) << list;
  // The count of removed sessions is 0, because the only file present belongs to the recording
  // process.
  EXPECT_EQ(invoke("clear_blackbox_sessions"), "OK 0\n");
  EXPECT_TRUE(fs::exists(*file));

  child.value().request_end();
  ASSERT_TRUE(child.value().wait_for(std::chrono::seconds(30)));
  // The recorder must still close its file properly after the other process tried to clear it: a
  // complete sample, then the marker.
  EXPECT_TRUE(test::read_text(*file).ends_with("}\n#SESSION_END\n"));
}

TEST_F(CrashSafety, AnEndRequestClosesTheSessionWithTheMarker) {
  auto child = start_recording_process();
  ASSERT_TRUE(child) << child.error();
  auto file = wait_for_first_line({});
  ASSERT_TRUE(file);
  child.value().request_end();
  auto exit = child.value().wait_for(std::chrono::seconds(30));
  ASSERT_TRUE(exit);
  EXPECT_TRUE(test::read_text(*file).ends_with("}\n#SESSION_END\n"));
  const std::string list = invoke("list_blackbox_sessions");
  // The folder holds a single session here, so the whole list can be searched without finding its
  // id first.
  EXPECT_NE(list.find("\"verdict\":\"정상 종료\""), std::string::npos) << list;
}

}  // namespace
}  // namespace zov::monitor
