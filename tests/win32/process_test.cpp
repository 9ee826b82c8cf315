// Child processes: arguments arriving exactly as given, both pipes drained
// together, the time-out killing the child, programs found on PATH.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "platform/default_impls.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/sysinfo.hpp"

namespace zov::platform {
namespace {

using namespace std::chrono_literals;

// Runs real child processes through the default launcher and checks what comes back: an exit code
// with the two captured streams, or an error text. The children are the system's cmd and this same
// executable started again with kChildFlag plus a mode name as its first argument, which main
// routes to child_main instead of the tests. Each captured run carries a time limit, so a stuck
// child fails its test rather than hanging the suite.
std::string self() { return path_to_text(wintest::self_exe()); }

std::string strip_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(RunCaptured, CmdEchoIsCapturedWithItsLineEnd) {
  auto run = default_process_launcher().run_captured("cmd", {"/c", "echo", "hello"}, 20s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stdout_text, "hello\r\n");
  EXPECT_EQ(run->stderr_text, "");
}

TEST(RunCaptured, ExitCodeComesThrough) {
  auto run = default_process_launcher().run_captured("cmd", {"/c", "exit", "3"}, 20s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 3);
}

TEST(RunCaptured, ArgumentsArriveExactlyAsGiven) {
  // Windows passes one command line, so each entry must survive quoting and splitting. The empty
  // string vanishes unless quoted; the two backslashes before the quote in the eighth entry must
  // travel as five backslashes and a quote; a backslash ending a quoted argument must be doubled,
  // or it would escape the closing quote.
  const std::vector<std::string> args = {
      "plain", "", "two words", "tab\there", "say \"hi\"", "trail\\", "trail space\\", "a\\\\\"b",
      "\\\\server\\share", "-dash", "/select,C:\\a b\\c.txt", "100%", "&|<>^",
  };
  std::vector<std::string> argv = {std::string(wintest::kChildFlag) + "echo-args"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = default_process_launcher().run_captured(self(), argv, 30s);
  ASSERT_TRUE(run) << run.error();
  // RUN_ALL_TESTS returns 0 or 1, so a 7 can't come from a copy that ran the tests by mistake.
  EXPECT_EQ(run->exit_code, 7);
  std::string expected;
  // The brackets make an empty argument visible as "<>".
  for (const auto& a : args) expected += "<" + a + ">\n";
  EXPECT_EQ(strip_cr(run->stdout_text), expected);
}

TEST(RunCaptured, DrainsBothPipesTogether) {
  // A line is 11 + 64 + 1 = 76 characters, so 4000 make 304000 bytes per stream, far beyond a
  // default pipe buffer. A parent reading one pipe to its end first would leave the child blocked
  // on the other.
  const int lines = 4000;  // ~300 KiB on each stream
  auto run = default_process_launcher().run_captured(
      self(), {std::string(wintest::kChildFlag) + "flood", std::to_string(lines)}, 60s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  const std::string out = strip_cr(run->stdout_text), err = strip_cr(run->stderr_text);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), lines);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), lines);
  const std::string last = "out 003999 " + std::string(64, '.') + "\n";
  // Without this check a short output would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_EQ(err.substr(0, 11), "err 000000 ");
}

TEST(RunCaptured, TimeoutKillsTheChildAndKeepsItsOutput) {
  SystemInfo before;
  const auto start = std::chrono::steady_clock::now();
  auto run =
      default_process_launcher().run_captured(self(), {std::string(wintest::kChildFlag) + "early-then-sleep"}, 8000ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->exit_code, -1);
  EXPECT_EQ(strip_cr(run->stdout_text), "early\n");  // what it printed before the time-out
  EXPECT_EQ(strip_cr(run->stderr_text), "note\n");
  EXPECT_LT(took, 30s);  // the child sleeps 60 s; only the kill ends the run this early
  // No sleeping copy of this executable is left.
  SystemInfo after;
  after.refresh_processes();
  const std::string name = wintest::self_exe().filename().string();
  for (const auto& p : after.processes())
    if (p.pid != current_pid()) {
      EXPECT_NE(p.name, name) << "left running: pid " << p.pid;
    }
}

// The program ends at once while a copy it started keeps its output open:
// answered with the program's own exit code and output, not after the
// time-out (ten minutes here, so a run held to it fails the test's bound).
TEST(RunCaptured, AnEndedProgramIsAnsweredWhileWhatItStartedHoldsItsPipes) {
  const auto dir = std::filesystem::temp_directory_path() / ("zov-hold-" + std::to_string(current_pid()));
  std::filesystem::create_directories(dir);
  const auto release = dir / "release";
  auto run = default_process_launcher().run_captured(
      self(), {std::string(wintest::kChildFlag) + "start-holder", path_to_text(release)}, std::chrono::minutes(10));
  { std::ofstream(release) << "x"; }  // lets the holder go
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(strip_cr(run->stdout_text), "table\n");
  EXPECT_EQ(strip_cr(run->stderr_text), "warn\n");
  std::this_thread::sleep_for(300ms);  // the holder sees the file and ends
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(RunCaptured, OutputIsCappedKeepingItsEnd) {
  auto run = default_process_launcher().run_captured(self(), {std::string(wintest::kChildFlag) + "big"}, 120s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_LE(run->stdout_text.size(), kCapturedOutputLimit);
  EXPECT_GE(run->stdout_text.size(), kCapturedOutputLimit - 1);
  EXPECT_TRUE(run->stdout_text.ends_with("xxEND"));
}

TEST(RunCaptured, MissingProgramFailsWithTheSystemsWords) {
  auto run = default_process_launcher().run_captured("zov-no-such-program", {}, 5s);
  ASSERT_FALSE(run);
  EXPECT_FALSE(run.error().empty());
  const StartStatus missing = default_process_launcher().spawn_detached("zov-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error_kind(), StartError::NotFound);
}

TEST(FindOnPath, FindsExecutablesOnly) {
  const auto cmd = find_on_path("cmd");
  ASSERT_TRUE(cmd);
  EXPECT_TRUE(cmd->ends_with("cmd.exe") || cmd->ends_with("CMD.EXE")) << *cmd;
  EXPECT_TRUE(find_on_path("cmd.exe"));
  // A full path is answered unchanged.
  EXPECT_EQ(find_on_path(self()), self());
  EXPECT_FALSE(find_on_path("zov-no-such-program"));
  EXPECT_FALSE(find_on_path(""));
  EXPECT_FALSE(find_on_path("C:\\Windows"));  // a folder is not a program
}

}  // namespace
}  // namespace zov::platform
