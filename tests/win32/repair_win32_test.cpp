// The repair actions on Windows with the real CreateProcessW and
// ShellExecuteW paths. The fake programs (ipconfig.exe, explorer.exe,
// powershell.exe) are copies of this executable: started under one of those
// names it logs its arguments to %ZOV_FAKE_LOG% and exits with
// %ZOV_FAKE_EXIT% (see repair_win32_main.cpp).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "platform/child_process.hpp"
#include "platform/env.hpp"
#include "platform/recycle_bin.hpp"
#include "repair_mod/repair_actions.hpp"
#include "repair_mod/sfc_summary.hpp"
#include "support/scratch.hpp"

namespace zov::repair {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RepairOnWindows : public ::testing::Test {
 protected:
  RepairOnWindows() {
    fs::create_directories(bin);
    env.explorer_restart_wait = 0ms;
    env.kill_by_name = [](std::string_view) { return 0u; };  // never Wine's own explorer.exe
  }
  void provide(const std::string& name) { fs::copy_file(wintest::self_exe(), bin / name); }
  // The fake's line, once it is whole: a started program may have created
  // the file and not yet written to it.
  std::string logged() {
    std::string text;
    // Bounded against a hang; a loaded machine may start the fake slowly.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      if (fs::exists(log)) {
        text = test::read_text(log);
        if (!text.empty() && text.back() == '\n') break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(25ms);
    }
    return text;
  }
  ActionResult run(std::string_view id) {
    auto r = execute_repair_action(history, id, env);
    EXPECT_TRUE(r);
    return r ? r.value() : ActionResult{};
  }

  test::TempDir dir;
  fs::path bin = dir / "bin";
  fs::path log = dir / "args.log";
  test::ScopedEnv path{"PATH", platform::path_to_text(bin) + ";" + platform::env_var("PATH").value_or("")};
  test::ScopedEnv fake_log{"ZOV_FAKE_LOG", platform::path_to_text(log)};
  test::ScopedEnv local{"LOCALAPPDATA", platform::path_to_text(dir / "Local")};
  RepairEnv env;
  RepairHistory history;
};

TEST_F(RepairOnWindows, FlushDnsExitCodes) {
  provide("ipconfig.exe");
  ActionResult r = run("flush_dns");
  EXPECT_EQ(test::read_text(log), "ipconfig.exe|/flushdns|\n");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.exit_code, 0);

  {
    test::ScopedEnv code{"ZOV_FAKE_EXIT", std::string("1")};
    r = run("flush_dns");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.stderr_text, "ipconfig /flushdns 실행 실패 (종료 코드 1)");
  }
  {
    // An HRESULT as exit code: a negative signed 32-bit number.
    test::ScopedEnv code{"ZOV_FAKE_EXIT", std::string("2316632081")};  // 0x8A150011
    r = run("flush_dns");
    EXPECT_EQ(r.exit_code, -1978335215);
    EXPECT_EQ(r.stderr_text, "ipconfig /flushdns 실행 실패 (종료 코드 -1978335215)");
  }
  {
    test::ScopedEnv hang{"ZOV_FAKE_SLEEP", std::string("1")};
    env.child_timeout = 500ms;
    r = run("flush_dns");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_TRUE(r.stderr_text.starts_with("ipconfig 실행 실패: ")) << r.stderr_text;
  }
}

TEST_F(RepairOnWindows, RestartExplorerStartsItFromPath) {
  provide("explorer.exe");
  const ActionResult r = run("restart_explorer");
  EXPECT_TRUE(r.success) << r.stderr_text;
  EXPECT_EQ(r.stdout_text, "explorer.exe 재시작 완료 (기존 0개 종료 후 재실행)");
  EXPECT_EQ(logged(), "explorer.exe|\n");
}

TEST_F(RepairOnWindows, KillByNameEndsACopyOfThisProgram) {
  provide("zov-repair-victim.exe");
  std::string error;
  auto child = platform::ChildProcess::start(platform::path_to_text(bin / "zov-repair-victim.exe"),
                                             {std::string(wintest::kChildFlag) + "sleep"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(kill_processes_named("ZOV-Repair-Victim.exe"), 1u);
  EXPECT_TRUE(child->wait_for(60s));
}

TEST_F(RepairOnWindows, ElevatedConsoleGetsTheEncodedCommand) {
  provide("powershell.exe");
  // The shell looks in the working folder before the system folders.
  const auto old_cwd = fs::current_path();
  fs::current_path(bin);
  const ActionResult r = run("disable_fast_startup");
  fs::current_path(old_cwd);
  ASSERT_TRUE(r.success) << r.stderr_text;
  EXPECT_TRUE(r.launched_elevated);
  const std::string log_path = get_repair_history(history).front().log_file.value();
  EXPECT_EQ(logged(), "powershell.exe|-NoExit|-EncodedCommand|" +
                          encode_powershell_command(transcript_command(log_path, *elevated_script("disable_fast_startup"))) +
                          "|\n");
}

TEST(RecycleBinOnWindows, EmptyingAnswersAnHresultOfSuccess) {
  const std::uint32_t hr = platform::empty_recycle_bin();
  EXPECT_TRUE(hr == platform::kHrOk || hr == platform::kHrUnexpected) << std::hex << hr;
}

TEST(SfcOnWindows, LogOpenedWhileAnotherHandleWritesAndDeletesIt) {
  test::TempDir dir;
  const fs::path log = dir / "CBS.log";
  test::write_text(log, "2024-03-01 10:00:00, Info CSI 00000001 [SR] Repairing file C:\\x.dll\r\n");
  // A writer that shares only reading and deleting, as the servicing stack does.
  std::ofstream writer(log, std::ios::app | std::ios::binary);
  const SfcCbsSummary s = summarize_cbs_log(log);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.repaired_files, std::vector<std::string>{"C:\\x.dll"});
}

// The fixed path itself, where the system has no log of its own (a fresh
// Wine prefix); a real log is never touched.
TEST(SfcOnWindows, TheFixedLogPathIsRead) {
  const fs::path log = platform::map_windows_path(kCbsLogPath);
  if (fs::exists(log)) GTEST_SKIP() << "this system keeps a CBS.log of its own";
  EXPECT_EQ(read_sfc_cbs_report().status, "not_found");
  fs::create_directories(log.parent_path());
  fs::copy_file(fs::path(ZOV_FIXTURES_DIR) / "cbs" / "CBS.log", log);
  const SfcCbsSummary s = read_sfc_cbs_report();
  fs::remove(log);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.log_path, "C:\\Windows\\Logs\\CBS\\CBS.log");
  EXPECT_EQ(s.status, "unrepairable");
  EXPECT_EQ(s.verified_batches, 2u);
}

}  // namespace
}  // namespace zov::repair
