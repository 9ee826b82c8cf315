// System information from the real system (Wine's here).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "platform/default_impls.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/sysinfo.hpp"

namespace zov::platform {
namespace {

using namespace std::chrono_literals;

// Checks SystemInfo against bounds that hold on differing machines, since exact figures vary. The
// tests refresh memory, processor or process data before reading it, and a usage figure needs two
// refreshes with time between them. The last test starts a sleeping copy of this executable, finds
// it in the process table and ends it from there.
TEST(SystemInfoWin32, MachineFigures) {
  SystemInfo si;
  si.refresh_memory();
  EXPECT_GT(si.memory().total_bytes, 0u);
  EXPECT_GT(si.memory().available_bytes, 0u);
  EXPECT_LE(si.memory().available_bytes, si.memory().total_bytes);
  // Equality is allowed so that a system without swap passes, as 0 <= 0.
  EXPECT_LE(si.memory().swap_free_bytes, si.memory().swap_total_bytes);

  si.refresh_cpu_list(true);
  // An empty list must stop the test here, because cpus()[0] is read below.
  ASSERT_FALSE(si.cpus().empty());
  EXPECT_EQ(si.cpus().size(), std::thread::hardware_concurrency());
  EXPECT_FALSE(si.cpus()[0].brand.empty());
  // The clock now (the power information's), or the nominal one.
  for (const auto& c : si.cpus()) EXPECT_GT(c.frequency_mhz, 0u);

  EXPECT_EQ(si.global_cpu_usage(), 0.0f);  // one measurement is no usage yet
  si.refresh_cpu_usage();
  std::this_thread::sleep_for(100ms);
  si.refresh_cpu_usage();
  EXPECT_GE(si.global_cpu_usage(), 0.0f);
  EXPECT_LE(si.global_cpu_usage(), 100.0f);

  const auto up = si.uptime_ms();
  ASSERT_TRUE(up);
  EXPECT_GT(*up, 0u);
  const auto host = si.host_name();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->empty());
  EXPECT_EQ(si.os_name(), "Windows");
}

TEST(SystemInfoWin32, VolumesAreDriveRoots) {
  SystemInfo si;
  const auto vols = si.volumes();
  ASSERT_FALSE(vols.empty());
  bool saw_c = false;
  for (const auto& v : vols) {
    // For "C:\" the size is 3 and substr(1) leaves ":\". The size check has to stop the test
    // first, as substr(1) throws on an empty string.
    ASSERT_EQ(v.mount_point.size(), 3u) << v.mount_point;
    EXPECT_EQ(v.mount_point.substr(1), ":\\");
    EXPECT_LE(v.available_bytes, v.total_bytes) << v.mount_point;
    if (v.mount_point == "C:\\") {
      saw_c = true;
      EXPECT_GT(v.total_bytes, 0u);
      EXPECT_FALSE(v.file_system.empty());
    }
  }
  EXPECT_TRUE(saw_c);
}

TEST(SystemInfoWin32, ProcessTableHoldsThisProcess) {
  SystemInfo si;
  si.refresh_processes();
  const auto* me = si.process(current_pid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->name, wintest::self_exe().filename().string());
  EXPECT_GT(me->memory_bytes, 0u);
  EXPECT_EQ(me->cpu_usage, 0.0f);  // first sighting
  // Strictly rising pids also rule out duplicates.
  for (std::size_t i = 1; i < si.processes().size(); ++i)
    EXPECT_LT(si.processes()[i - 1].pid, si.processes()[i].pid);

  // Burn some CPU so the second refresh has something to measure.
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) {
  }
  si.refresh_processes();
  // Looked up again so that the test does not rely on the earlier pointer outliving a refresh.
  me = si.process(current_pid());
  ASSERT_NE(me, nullptr);
  EXPECT_GT(me->cpu_usage, 0.0f);

  EXPECT_TRUE(si.refresh_process(current_pid()));
  EXPECT_FALSE(si.refresh_process(0xFFFFFFF0u));
  // The failed refresh must not have added an entry for that pid.
  EXPECT_EQ(si.process(0xFFFFFFF0u), nullptr);
}

TEST(SystemInfoWin32, KillEndsTheVeryProcessTheTableSaw) {
  const std::string exe = path_to_text(wintest::self_exe());
  const std::string name = wintest::self_exe().filename().string();
  ASSERT_TRUE(default_process_launcher().spawn_detached(exe, {std::string(wintest::kChildFlag) + "sleep"}));

  SystemInfo si;
  // 0 means not found yet; Windows keeps pid 0 for its idle process, so no child gets it.
  std::uint32_t child = 0;
  // Wine may take a while to start it on a loaded machine: bounded against a hang.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (child == 0) {
    si.refresh_processes();
    // This process runs from the same file and shares the name, so its own pid is excluded.
    for (const auto& p : si.processes())
      if (p.name == name && p.pid != current_pid()) child = p.pid;
    if (child != 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  // Stops a run that hit the deadline before kill_process could be given pid 0.
  ASSERT_NE(child, 0u) << "the child never showed up";

  EXPECT_EQ(si.process(child)->parent_pid, current_pid());

  EXPECT_EQ(si.kill_process(child, 30s), KillOutcome::Ended);
  si.refresh_processes();
  EXPECT_EQ(si.process(child), nullptr);
  // Still listed although it has the child's name: the kill goes by pid.
  EXPECT_NE(si.process(current_pid()), nullptr);
  EXPECT_FALSE(si.refresh_process(child));
  EXPECT_EQ(si.kill_process(child, 1s), KillOutcome::Gone);
  EXPECT_EQ(si.kill_process(0xFFFFFFF0u, 1s), KillOutcome::Gone);  // never in the table
}

}  // namespace
}  // namespace zov::platform
