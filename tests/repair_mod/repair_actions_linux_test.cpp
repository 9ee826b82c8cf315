// The in-process actions through the real launcher against fake programs on
// PATH (shell scripts that log their arguments), the real kill by name, the
// freedesktop trash, and the elevated start through the shell's runas path.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/env.hpp"
#include "platform/recycle_bin.hpp"
#include "repair_mod/repair_actions.hpp"
#include "support/fake_launcher.hpp"
#include "support/scratch.hpp"

namespace zov::repair {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs repair actions by id on a real RepairEnv whose outside world is a scratch folder. PATH is
// set to the scratch bin folder alone, so a program exists for the launcher only once provide()
// has written a script under its name, and removing that script makes it absent. run() then
// executes the action and hands back its result, while the shared history collects an entry per
// run, newest first, which the tests read back.
class RepairOnLinux : public ::testing::Test {
 protected:
  RepairOnLinux() { env.explorer_restart_wait = 0ms; }
  void provide(const std::string& name, const std::string& body) { test::write_script(bin / name, body); }
  ActionResult run(std::string_view id) {
    auto r = execute_repair_action(history, id, env);
    EXPECT_TRUE(r);
    return r ? r.value() : ActionResult{};
  }

  // Declared first because the paths and environment values below are initialised from it, in
  // declaration order.
  test::TempDir dir;
  fs::path bin = dir / "bin";
  fs::path log = dir / "args.log";
  test::ScopedEnv path{"PATH", (dir / "bin").string()};
  // Elevated runs keep their transcripts under LOCALAPPDATA, so this keeps those files in the
  // scratch folder too.
  test::ScopedEnv local{"LOCALAPPDATA", (dir / "Local").string()};
  RepairEnv env;
  RepairHistory history;
};

TEST_F(RepairOnLinux, FlushDnsExitCodesAndAbsentProgram) {
  // Each argument is logged with a trailing bar, so "/flushdns|" proves there was exactly one. The
  // script uses shell built-ins only, as PATH offers no other programs.
  provide("ipconfig", "printf '%s|' \"$@\" >> '" + log.string() + "'; echo 'Windows IP Configuration'; exit 0");
  ActionResult r = run("flush_dns");
  EXPECT_EQ(test::read_text(log), "/flushdns|");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.exit_code, 0);
  // The action reports its own fixed sentence on success; what the script echoed is not passed on.
  EXPECT_EQ(r.stdout_text, "Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다.");
  EXPECT_EQ(r.stderr_text, "");

  provide("ipconfig", "echo 'access denied' >&2; exit 1");
  r = run("flush_dns");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stdout_text, "");
  // Here too the text is built from the exit code, and the script's "access denied" does not
  // appear.
  EXPECT_EQ(r.stderr_text, "ipconfig /flushdns 실행 실패 (종료 코드 1)");

  fs::remove(bin / "ipconfig");
  r = run("flush_dns");
  EXPECT_FALSE(r.success);
  // -1 stands for a run that has no exit code of its own, here because nothing could be started.
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.stderr_text, "ipconfig 실행 실패: No such file or directory (os error 2)");

  const auto list = get_repair_history(history);
  // Newest first: index 0 is the absent program, 1 the exit code 1, and 2 the success.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].status, "failed");
  EXPECT_EQ(list[0].output_preview, r.stderr_text);
  EXPECT_EQ(list[1].status, "failed");
  EXPECT_EQ(list[2].status, "completed");
  EXPECT_EQ(list[2].log_file, std::nullopt);
}

TEST_F(RepairOnLinux, AHungIpconfigIsKilledAtItsTimeOut) {
  // With exec the shell becomes sleep, so the kill reaches the sleeping process itself and leaves
  // no child behind holding the output pipes. The full path is needed because PATH has only the
  // scratch folder.
  provide("ipconfig", "exec /bin/sleep 30");
  env.child_timeout = 300ms;
  const ActionResult r = run("flush_dns");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.exit_code, -1);
  // Only the prefix is compared; the rest is the detail of the time-out.
  EXPECT_TRUE(r.stderr_text.starts_with("ipconfig 실행 실패: ")) << r.stderr_text;
  EXPECT_EQ(get_repair_history(history).front().status, "failed");
}

TEST_F(RepairOnLinux, KillByNameEndsEveryProcessOfThatName) {
  // A copy of sleep under a name of its own (the monitor's tests keep an
  // explorer.exe alive at the same time, so that name is left to them).
  fs::create_directories(bin);
  fs::copy_file("/bin/sleep", bin / "Zov-Victim.EXE");
  auto child = platform::ChildProcess::start((bin / "Zov-Victim.EXE").string(), {"30"});
  ASSERT_TRUE(child) << child.error();
  // The file is Zov-Victim.EXE and the name asked for is lower case, so the match must ignore
  // case. The result is the number of processes ended.
  EXPECT_EQ(kill_processes_named("zov-victim.exe"), 1u);
  const auto exit = child->wait_for(30s);
  ASSERT_TRUE(exit);
  // Signal 9 is SIGKILL, which a process cannot catch or ignore.
  EXPECT_EQ(exit->signal, 9);
  // The child was waited for above, so not even a zombie entry remains, and finding nothing simply
  // gives 0.
  EXPECT_EQ(kill_processes_named("zov-victim.exe"), 0u);
}

TEST_F(RepairOnLinux, RestartExplorerStartsTheProgramFromPath) {
  const fs::path marker = dir / "started";
  provide("explorer.exe", "printf '%s' \"$#\" > '" + marker.string() + "'");
  // The kill is replaced so that an explorer.exe kept alive by other tests survives; its 0 is the
  // count shown in the message.
  env.kill_by_name = [](std::string_view) { return 0u; };
  const ActionResult r = run("restart_explorer");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.stdout_text, "explorer.exe 재시작 완료 (기존 0개 종료 후 재실행)");
  // It is not waited for: look for its mark for a while.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (test::read_text(marker).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(test::read_text(marker), "0");  // started with no arguments

  fs::remove(bin / "explorer.exe");
  // The kill step finds nothing to complain about, so the failure comes from the start alone.
  const ActionResult failed = run("restart_explorer");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.stderr_text, "explorer.exe 재실행 실패: No such file or directory (os error 2)");
}

// The real elevation helper through the real launcher: its refusal (126,
// 127) is the declined failure; once it has become the program, or the
// program ran and ended, the console counts as launched.
TEST_F(RepairOnLinux, TheHelpersAnswerDecidesBetweenLaunchedAndDeclined) {
  // Sleeping for a second keeps the console alive for a while, so the case where the helper
  // becomes the program is seen with it still running.
  provide("powershell.exe", "exec /bin/sleep 1");
  struct Case {
    std::string helper;
    bool launched;
  };
  // Only 126 and 127 count as a refusal. An exit code of 1 is taken as the program's own ending,
  // so that case is still launched.
  const Case cases[] = {
      {"exit 126", false}, {"exit 127", false}, {"exec \"$@\"", true}, {"exit 0", true}, {"exit 1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    provide("pkexec", c.helper);
    const ActionResult r = run("sfc_scan");
    const auto entry = get_repair_history(history).front();
    if (c.launched) {
      EXPECT_TRUE(r.success) << r.stderr_text;
      EXPECT_TRUE(r.launched_elevated);
      EXPECT_EQ(entry.status, "launched");
      EXPECT_TRUE(entry.log_file.has_value());
    } else {
      EXPECT_FALSE(r.success);
      EXPECT_FALSE(r.launched_elevated);
      // The helper's 126 or 127 is not shown to the caller: both become -1 and the same code 5
      // text.
      EXPECT_EQ(r.exit_code, -1);
      EXPECT_EQ(r.stderr_text, "관리자 창 실행 실패 (UAC 취소 또는 차단): ShellExecuteW 실행 실패 (코드 5)");
      EXPECT_EQ(entry.status, "failed");
      EXPECT_EQ(entry.log_file, std::nullopt);
    }
  }
}

TEST_F(RepairOnLinux, ElevatedStartGoesThroughTheShellsRunas) {
  test::FakeLauncher launcher;
  // The hook holds a pointer to this local object, so it must be cleared again before the test
  // returns.
  platform::set_process_launcher_for_tests(&launcher);
  // The fake launcher never runs this script, but the file must exist: the program is looked up on
  // PATH and passed to pkexec by its full path.
  provide("powershell.exe", "exit 0");
  provide("pkexec", "exit 0");
  const ActionResult r = run("disable_fast_startup");
  ASSERT_TRUE(r.success) << r.stderr_text;
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "pkexec");
  const auto& args = launcher.launches[0].args;
  // The single parameter string has been split into separate arguments behind the program's path.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], (bin / "powershell.exe").string());
  EXPECT_EQ(args[1], "-NoExit");
  EXPECT_EQ(args[2], "-EncodedCommand");
  const std::string log_path = get_repair_history(history).front().log_file.value();
  // The expected command is rebuilt from the log path in the history, which ties the file
  // PowerShell writes to the one the entry reads.
  EXPECT_EQ(args[3], encode_powershell_command(transcript_command(log_path, *elevated_script("disable_fast_startup"))));

  // The elevation refused.
  launcher.fail_with = "Permission denied (os error 13)";
  // The kind of start error selects the code in the message: AccessDenied becomes 5, while a
  // program that is not found becomes 2 below.
  launcher.fail_kind = platform::StartError::AccessDenied;
  const ActionResult declined = run("sfc_scan");
  EXPECT_FALSE(declined.success);
  EXPECT_EQ(declined.exit_code, -1);
  EXPECT_EQ(declined.stderr_text, "관리자 창 실행 실패 (UAC 취소 또는 차단): ShellExecuteW 실행 실패 (코드 5)");
  EXPECT_EQ(get_repair_history(history).front().log_file, std::nullopt);
  platform::set_process_launcher_for_tests(nullptr);

  // No PowerShell at all.
  fs::remove(bin / "powershell.exe");
  const ActionResult absent = run("chkdsk_scan");
  EXPECT_EQ(absent.stderr_text, "관리자 창 실행 실패 (UAC 취소 또는 차단): ShellExecuteW 실행 실패 (코드 2)");
}

TEST(FreedesktopTrash, EmptiedWithoutLeavingTheTrash) {
  test::TempDir dir;
  // Points the trash at the scratch folder, so the user's own trash is not emptied by the test.
  test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  const fs::path trash = dir / "data" / "Trash";
  EXPECT_EQ(platform::empty_recycle_bin(), platform::kHrUnexpected);  // no trash yet

  test::write_text(trash / "files" / "a.txt", "a");
  test::write_text(trash / "files" / "folder" / "deep" / "b.txt", "b");
  test::write_text(trash / "info" / "a.txt.trashinfo", "[Trash Info]\n");
  test::write_text(trash / "directorysizes", "1 2 folder\n");
  // A trashed link goes as a link: what it points to stays.
  test::write_text(dir / "outside" / "keep.txt", "keep");
  fs::create_directory_symlink(dir / "outside", trash / "files" / "link");

  EXPECT_EQ(platform::empty_recycle_bin(), platform::kHrOk);
  // The two folders stay in place and only their contents go, whereas the directorysizes cache
  // file is removed itself.
  EXPECT_TRUE(fs::is_empty(trash / "files"));
  EXPECT_TRUE(fs::is_empty(trash / "info"));
  EXPECT_FALSE(fs::exists(trash / "directorysizes"));
  EXPECT_EQ(test::read_text(dir / "outside" / "keep.txt"), "keep");
  EXPECT_EQ(platform::empty_recycle_bin(), platform::kHrUnexpected);  // already empty

  // A trash folder that is itself a link is never followed.
  fs::remove(trash / "files");
  fs::create_directory_symlink(dir / "outside", trash / "files");
  EXPECT_EQ(platform::empty_recycle_bin(), platform::kHrUnexpected);
  EXPECT_EQ(test::read_text(dir / "outside" / "keep.txt"), "keep");

  // The whole action over the real trash.
  fs::remove(trash / "files");
  // The link had to be removed first, or this file would have been written through it into the
  // outside folder.
  test::write_text(trash / "files" / "c.txt", "c");
  RepairHistory history;
  // No environment is passed, so the default one with the real trash function is used.
  auto r = execute_repair_action(history, "empty_recycle_bin");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->stdout_text, "휴지통 정리 완료");
  EXPECT_FALSE(fs::exists(trash / "files" / "c.txt"));
}

}  // namespace
}  // namespace zov::repair
