/*
 * Starts real programs in the three ways the platform layer offers and checks what comes back. A
 * captured run answers with a result holding the exit code, both output texts and a timeout flag.
 * A detached start answers only whether it started, so those tests give the program a path in a
 * temporary folder and poll for the file it makes there. The remaining tests cover trimming of
 * captured output, the environment handed to children and the search of PATH.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/linux/child_environment.hpp"
#include "platform/process.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

using namespace std::chrono_literals;

TEST(RunCaptured, BothPipesAndTheExitCode) {
  auto r = process_launcher().run_captured("sh", {"-c", "echo out; echo err >&2; exit 3"}, 10s);
  ASSERT_TRUE(r) << r.error();
  // A nonzero exit code is still a successful call: the result holds a value, and the code is part
  // of it.
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->stdout_text, "out\n");
  EXPECT_EQ(r->stderr_text, "err\n");
}

TEST(RunCaptured, LargeOutputOnBothPipesDoesNotDeadlock) {
  // Far beyond a pipe's buffer on each side, interleaved.
  auto r = process_launcher().run_captured(
      "sh", {"-c", "i=0; while [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; "
                   "echo abcdefghijabcdefghijabcdefghijabcdefghij >&2; i=$((i+1)); done"},
      60s);
  ASSERT_TRUE(r) << r.error();
  // 40 characters and a newline, 2000 times: 82000 bytes per pipe, above Linux's default 64 KiB. A
  // reader that emptied one pipe before turning to the other would leave the shell blocked in a
  // write.
  EXPECT_EQ(r->stdout_text.size(), 2000u * 41);
  EXPECT_EQ(r->stderr_text.size(), 2000u * 41);
}

TEST(RunCaptured, ArgumentsAreNotInterpretedByAShell) {
  auto r = process_launcher().run_captured("printf", {"%s|", "a b", "$HOME", "; rm -rf /"}, 10s);
  ASSERT_TRUE(r) << r.error();
  // printf reuses its format for each argument, so every argument shows up as one piece ending in
  // a bar. A shell in between would have expanded $HOME and split at the semicolon.
  EXPECT_EQ(r->stdout_text, "a b|$HOME|; rm -rf /|");
}

TEST(RunCaptured, TimeOutKillsTheProgramAndWhatItStartedAndKeepsItsOutput) {
  test::TempDir dir;
  const auto marker = dir / "late";
  auto r = process_launcher().run_captured(
      "sh", {"-c", "echo early; echo note >&2; sleep 30 & sleep 30; touch '" + marker.string() + "'"}, 300ms);
  // Running out of time is not an error result; the value is needed to hand over the output read
  // so far.
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->exit_code, -1);
  EXPECT_EQ(r->stdout_text, "early\n");
  EXPECT_EQ(r->stderr_text, "note\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(captured_timeout_text("sh", 300ms), "sh: 제한 시간 300ms 안에 끝나지 않아 중지했습니다");
}

// The program ends at once, but something it started keeps its output open
// (an installer relaunching the application): the run is answered with the
// program's exit code and output, not held until that other one ends.
TEST(RunCaptured, AnEndedProgramIsAnsweredWhileWhatItStartedHoldsItsPipes) {
  test::TempDir dir;
  const auto release = dir / "release";
  // With sh -c, the first argument after the script becomes $0, here the release file's path. The
  // background loop inherits both pipes and gives up after 6000 turns of 0.1 s, so it ends even if
  // the file never appears.
  const std::string holder =
      "(i=0; while [ ! -e \"$0\" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i+1)); done) & "
      "echo table; echo warn >&2; exit 3";
  auto r = process_launcher().run_captured("sh", {"-c", holder, release.string()}, std::chrono::minutes(10));
  // Written before the first ASSERT, which would leave the test on failure and keep the holder
  // looping.
  test::write_text(release, "x");  // lets the holder go
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->stdout_text, "table\n");
  EXPECT_EQ(r->stderr_text, "warn\n");
}

// A tool that prints without end: the last kCapturedOutputLimit bytes stay.
TEST(RunCaptured, OutputIsCappedKeepingItsEnd) {
  auto r = process_launcher().run_captured(
      "sh", {"-c", "yes 0123456789abcdef | head -c 25165824; printf END; yes e | head -c 100 >&2"}, 120s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_LE(r->stdout_text.size(), kCapturedOutputLimit);
  // One byte less than the limit is allowed because trimming drops an even number of bytes: the
  // total of 25165824 + 3 is odd, so an odd number remains.
  EXPECT_GE(r->stdout_text.size(), kCapturedOutputLimit - 1);
  EXPECT_TRUE(r->stdout_text.ends_with("END")) << r->stdout_text.substr(r->stdout_text.size() - 20);
  EXPECT_EQ(r->stdout_text.find_first_not_of("0123456789abcdef\nEND"), std::string::npos);
  EXPECT_EQ(r->stderr_text.size(), 100u);
}

TEST(CapturedOutput, TrimmingKeepsTheTailAndEvenAlignment) {
  std::string sink;
  for (int i = 0; i < 100; ++i) {
    // The sink may pass the limit between trims, but never twice the limit, here 50.
    append_captured(sink, "0123456789", 25);
    EXPECT_LE(sink.size(), 50u);
  }
  // Appending alone may leave more than the limit, so a last trim is needed. Keeping 25 of 1000
  // would mean dropping 975, an odd number, so 976 go.
  trim_captured(sink, 25);
  // 1000 bytes, an even number dropped: the last 24.
  EXPECT_EQ(sink, "678901234567890123456789");
}

TEST(RunCaptured, AMissingProgramFails) {
  auto r = process_launcher().run_captured("zov-no-such-program", {}, 1s);
  ASSERT_FALSE(r);
  // Error 2 is ENOENT on Linux. The failed start comes back as an error, not as an exit code such
  // as a shell's 127.
  EXPECT_NE(r.error().find("os error 2"), std::string::npos) << r.error();
}

TEST(SpawnDetached, StartsWithoutWaitingAndReportsAMissingProgram) {
  test::TempDir dir;
  const auto marker = dir / "ran";
  ASSERT_TRUE(process_launcher().spawn_detached("sh", {"-c", "touch \"$0\"", marker.string()}));
  // Not waited for: look for its mark, bounded against a hang.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(marker));

  auto st = process_launcher().spawn_detached((dir / "missing").string(), {});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("os error 2"), std::string::npos) << st.error();
  EXPECT_EQ(st.error_kind(), StartError::NotFound);
  // A file that exists but cannot be executed.
  test::write_text(dir / "plain", "x");
  auto plain = process_launcher().spawn_detached((dir / "plain").string(), {});
  ASSERT_FALSE(plain);
  // The file exists, yet its kind is the same as for a missing one; callers cannot tell the two
  // apart by kind.
  EXPECT_EQ(plain.error_kind(), StartError::NotFound);
  // Executable, but no program the system can run: a failure of no kind the
  // shell names.
  test::write_text(dir / "junk", "\x7f\x01\x02\x03 not a program");
  // The execute bit gets the start past the permission check, so that it fails on the content
  // instead.
  std::filesystem::permissions(dir / "junk", std::filesystem::perms::owner_all);
  auto junk = process_launcher().spawn_detached((dir / "junk").string(), {});
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error_kind(), StartError::Other) << junk.error();
}

// A variable the program sets for itself alone (the window's font file):
// every way of starting a program hands it the inherited value, or none.
TEST(ChildEnvironment, AVariableSetForThisProcessAloneReachesChildrenAsInherited) {
  test::TempDir dir;
  ::setenv("ZOV_TEST_OWN_SET", "inherited", 1);
  ::unsetenv("ZOV_TEST_OWN_UNSET");
  ASSERT_TRUE(linux_detail::set_own_variable("ZOV_TEST_OWN_SET", "ours"));
  ASSERT_TRUE(linux_detail::set_own_variable("ZOV_TEST_OWN_UNSET", "ours"));
  // Setting the variable a second time must not take "ours" for the inherited value; children
  // still get "inherited".
  ASSERT_TRUE(linux_detail::set_own_variable("ZOV_TEST_OWN_SET", "ours again"));
  EXPECT_STREQ(std::getenv("ZOV_TEST_OWN_SET"), "ours again");
  EXPECT_STREQ(std::getenv("ZOV_TEST_OWN_UNSET"), "ours");
  // The form ${X-none} prints "none" only for an unset variable, so one handed on as empty would
  // show. HOME stands for the variables that were not touched.
  const std::string report = "printf '%s|%s|%s' \"${ZOV_TEST_OWN_SET-none}\" \"${ZOV_TEST_OWN_UNSET-none}\" \"${HOME-none}\"";
  const std::string expected = std::string("inherited|none|") + (std::getenv("HOME") ? std::getenv("HOME") : "none");

  auto captured = process_launcher().run_captured("sh", {"-c", report}, 10s);
  ASSERT_TRUE(captured) << captured.error();
  EXPECT_EQ(captured.value().stdout_text, expected);

  const auto detached = dir / "detached";
  // Written under another name and then renamed, so the polling below cannot find a half-written
  // report.
  ASSERT_TRUE(process_launcher().spawn_detached("sh", {"-c", report + " > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", detached.string()}));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(detached) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(test::read_text(detached), expected);

  const auto started = dir / "started";
  auto child = ChildProcess::start("/bin/sh", {"-c", report + " > \"$0\"", started.string()});
  ASSERT_TRUE(child) << child.error();
  // The child has ended once this returns, so its report is complete and needs no renaming.
  ASSERT_TRUE(child.value().wait_for(30s));
  EXPECT_EQ(test::read_text(started), expected);
}

TEST(FindOnPath, SearchesAbsoluteEntriesOnly) {
  test::TempDir dir;
  test::write_script(dir / "bin/tool", "exit 0");
  test::write_text(dir / "bin/plain", "not executable");
  test::ScopedEnv path("PATH", "relative:" + (dir / "bin").string());
  EXPECT_EQ(find_on_path("tool"), (dir / "bin/tool").string());
  EXPECT_EQ(find_on_path("plain"), std::nullopt);
  EXPECT_EQ(find_on_path("absent"), std::nullopt);
  EXPECT_EQ(find_on_path((dir / "bin/tool").string()), (dir / "bin/tool").string());
  // An empty name joined to a PATH entry would give the folder itself, which exists and usually
  // has execute bits.
  EXPECT_EQ(find_on_path(""), std::nullopt);
}

}  // namespace
}  // namespace zov::platform
