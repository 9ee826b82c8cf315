#include "platform/linux/sys_roots.hpp"
#include "platform/sysinfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/fake_tree.hpp"

namespace zov::platform {
namespace {

using zov::test::FakeTree;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZOV_FIXTURES_DIR) + "/sysinfo/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A /proc/<pid>/stat line with the fields the handle reads.
std::string stat_line(std::uint32_t pid, const std::string& comm, std::uint64_t utime, std::uint64_t stime,
                      std::uint64_t start, std::uint64_t rss_pages) {
  std::ostringstream s;
  s << pid << " (" << comm << ") S 1 " << pid << " " << pid << " 0 -1 4194560 100 0 0 0 " << utime << " " << stime
    << " 0 0 20 0 1 0 " << start << " 12345678 " << rss_pages << " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0\n";
  return s.str();
}

// Two processors: the per-processor elapsed time is half the total.
std::string proc_stat(std::uint64_t user, std::uint64_t idle) {
  std::ostringstream s;
  s << "cpu  " << user << " 0 0 " << idle << " 0 0 0 0 0 0\n"
    << "cpu0 0 0 0 0 0 0 0 0 0 0\n"
    << "cpu1 0 0 0 0 0 0 0 0 0 0\n"
    << "intr 0\n";
  return s.str();
}

SysRoots roots_of(const FakeTree& t) {
  SysRoots r;
  r.proc = t.path("proc");
  r.sys = t.path("sys");
  r.mounts = t.path("mounts");
  return r;
}

TEST(SysInfoMemory, ReadsTotalsAvailableAndSwap) {
  FakeTree t;
  t.write("proc/meminfo", fixture("meminfo"));
  SystemInfo info = system_info_over(roots_of(t));
  info.refresh_memory();
  EXPECT_EQ(info.memory().total_bytes, 16318324ull * 1024);
  EXPECT_EQ(info.memory().available_bytes, 9876540ull * 1024);
  EXPECT_EQ(info.memory().swap_total_bytes, 2097148ull * 1024);
  EXPECT_EQ(info.memory().swap_free_bytes, 2000000ull * 1024);
}

TEST(SysInfoMemory, OldKernelsEstimateAvailableFromFreeBuffersAndCache) {
  FakeTree t;
  t.write("proc/meminfo", fixture("meminfo_without_available"));
  SystemInfo info = system_info_over(roots_of(t));
  info.refresh_memory();
  EXPECT_EQ(info.memory().available_bytes, 420000ull * 1024);
}

TEST(SysInfoMemory, MissingFileGivesZeroes) {
  FakeTree t;
  SystemInfo info = system_info_over(roots_of(t));
  info.refresh_memory();
  EXPECT_EQ(info.memory().total_bytes, 0u);
  EXPECT_EQ(info.memory().available_bytes, 0u);
}

TEST(SysInfoCpus, ListsProcessorsWithBrandAndOptionalFrequency) {
  FakeTree t;
  t.write("proc/cpuinfo", fixture("cpuinfo_two"));
  SystemInfo info = system_info_over(roots_of(t));
  info.refresh_cpu_list(false);
  ASSERT_EQ(info.cpus().size(), 2u);
  EXPECT_EQ(info.cpus()[0].brand, "  Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ");
  EXPECT_EQ(info.cpus()[0].frequency_mhz, 0u);
  info.refresh_cpu_list(true);
  EXPECT_EQ(info.cpus()[0].frequency_mhz, 3193u);
  EXPECT_EQ(info.cpus()[1].frequency_mhz, 800u);
}

TEST(SysInfoCpus, WholeMachineUsageComesFromTickDeltas) {
  FakeTree t;
  SystemInfo info = system_info_over(roots_of(t));
  t.write("proc/stat", proc_stat(1000, 9000));
  info.refresh_cpu_usage();
  EXPECT_EQ(info.global_cpu_usage(), 0.0f) << "no previous measurement yet";
  t.write("proc/stat", proc_stat(1030, 9070));  // 30 busy of 100
  info.refresh_cpu_usage();
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 30.0f);
  info.refresh_cpu_usage();  // no tick elapsed: the figure stays
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 30.0f);
  t.write("proc/stat", proc_stat(1130, 9070));  // fully busy
  info.refresh_cpu_usage();
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 100.0f);
}

class SysInfoProcesses : public ::testing::Test {
 protected:
  FakeTree t;
  SystemInfo info = system_info_over(roots_of(t));
  void SetUp() override { t.write("proc/stat", proc_stat(0, 0)); }
};

TEST_F(SysInfoProcesses, FirstSightingHasNoUsageThenDeltasOfOneProcessor) {
  t.write("proc/1/stat", stat_line(1, "init", 10, 5, 1, 100));
  t.write("proc/300/stat", stat_line(300, "busy", 0, 0, 500, 200));
  t.write("proc/20/stat", stat_line(20, "idle one", 7, 0, 80, 50));
  t.mkdir("proc/self");  // not a pid
  info.refresh_processes();
  ASSERT_EQ(info.processes().size(), 3u);
  EXPECT_EQ(info.processes()[0].pid, 1u);
  EXPECT_EQ(info.processes()[1].pid, 20u);
  EXPECT_EQ(info.processes()[2].pid, 300u);
  for (const auto& p : info.processes()) EXPECT_EQ(p.cpu_usage, 0.0f) << p.pid;
  EXPECT_EQ(info.processes()[1].name, "idle one");
  EXPECT_GT(info.processes()[0].memory_bytes, 0u);
  EXPECT_EQ(info.processes()[2].memory_bytes, 4 * info.processes()[1].memory_bytes);

  // 200 ticks over two processors: 100 ticks of one processor elapsed.
  t.write("proc/stat", proc_stat(100, 100));
  t.write("proc/300/stat", stat_line(300, "busy", 120, 30, 500, 200));  // 150 ticks: 1.5 processors
  t.write("proc/1/stat", stat_line(1, "init", 20, 5, 1, 100));          // 10 ticks
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(300)->cpu_usage, 150.0f);
  EXPECT_FLOAT_EQ(info.process(1)->cpu_usage, 10.0f);
  EXPECT_FLOAT_EQ(info.process(20)->cpu_usage, 0.0f);
}

TEST_F(SysInfoProcesses, EndedProcessesLeaveAndNewOnesJoinWithoutUsage) {
  t.write("proc/1/stat", stat_line(1, "init", 0, 0, 1, 1));
  t.write("proc/42/stat", stat_line(42, "old", 0, 0, 100, 1));
  info.refresh_processes();
  t.remove("proc/42");
  t.write("proc/43/stat", stat_line(43, "new", 500, 0, 200, 1));
  t.write("proc/stat", proc_stat(100, 100));
  info.refresh_processes();
  EXPECT_EQ(info.process(42), nullptr);
  ASSERT_NE(info.process(43), nullptr);
  EXPECT_EQ(info.process(43)->cpu_usage, 0.0f);
  EXPECT_EQ(info.process(43)->name, "new");
}

TEST_F(SysInfoProcesses, AReusedPidStartsAfresh) {
  t.write("proc/7/stat", stat_line(7, "first", 100, 0, 10, 1));
  info.refresh_processes();
  t.write("proc/7/stat", stat_line(7, "second", 150, 0, 99, 1));  // another start time
  t.write("proc/stat", proc_stat(100, 100));
  info.refresh_processes();
  EXPECT_EQ(info.process(7)->name, "second");
  EXPECT_EQ(info.process(7)->cpu_usage, 0.0f);
}

TEST_F(SysInfoProcesses, NamesTruncatedByTheKernelAreCompletedFromArgvOrExe) {
  struct Case {
    std::uint32_t pid;
    std::string comm;
    std::string cmdline;  // empty: none
    std::string exe;      // empty: none
    std::string expected;
  };
  const Case cases[] = {
      {10, "systemd-journal", std::string("/lib/systemd/systemd-journald\0--flag\0", 38), "", "systemd-journald"},
      {11, "gnome-shell-cal", "", "/usr/libexec/gnome-shell-calendar-server", "gnome-shell-calendar-server"},
      {12, "gnome-shell-cal", "", "/usr/libexec/gnome-shell-calendar-server (deleted)", "gnome-shell-calendar-server"},
      // argv[0] that does not continue comm is a renamed process: comm stands
      {13, "abcdefghijklmno", std::string("python3\0script.py\0", 18), "", "abcdefghijklmno"},
      {14, "short", std::string("/usr/bin/shortened\0", 19), "", "short"},
      {15, "kworker/0:1H-kb", "", "", "kworker/0:1H-kb"},
      {16, "a) (b", "", "", "a) (b"},
  };
  for (const auto& c : cases) {
    std::string dir = "proc/" + std::to_string(c.pid);
    t.write(dir + "/stat", stat_line(c.pid, c.comm, 0, 0, 1, 1));
    if (!c.cmdline.empty()) t.write(dir + "/cmdline", c.cmdline);
    if (!c.exe.empty()) t.symlink(c.exe, dir + "/exe");
  }
  info.refresh_processes();
  for (const auto& c : cases) {
    ASSERT_NE(info.process(c.pid), nullptr) << c.pid;
    EXPECT_EQ(info.process(c.pid)->name, c.expected) << c.pid;
  }
}

TEST_F(SysInfoProcesses, RefreshOfOnePidReadsPresenceAndName) {
  t.write("proc/5/stat", stat_line(5, "five", 0, 0, 1, 1));
  t.write("proc/9/stat", stat_line(9, "nine", 0, 0, 1, 1));
  info.refresh_processes();
  t.write("proc/7/stat", stat_line(7, "seven", 0, 0, 1, 1));
  EXPECT_TRUE(info.refresh_process(7));
  ASSERT_EQ(info.processes().size(), 3u);
  EXPECT_EQ(info.processes()[1].name, "seven");
  t.remove("proc/9");
  EXPECT_FALSE(info.refresh_process(9));
  EXPECT_EQ(info.process(9), nullptr);
  EXPECT_FALSE(info.refresh_process(1234));
  EXPECT_EQ(info.processes().size(), 2u);
  EXPECT_EQ(info.kill_process(1234, std::chrono::milliseconds(10)), KillOutcome::Gone);
}

TEST(SysInfoMachine, UptimeHostAndOsNames) {
  FakeTree t;
  t.write("proc/uptime", "12345.67 99999.00\n");
  t.write("proc/sys/kernel/hostname", "desk-01\n");
  t.write("proc/sys/kernel/ostype", "Linux\n");
  SystemInfo info = system_info_over(roots_of(t));
  EXPECT_EQ(info.uptime_ms(), 12345670u);
  EXPECT_EQ(info.host_name(), "desk-01");
  EXPECT_EQ(info.os_name(), "Linux");

  FakeTree empty;
  SystemInfo none = system_info_over(roots_of(empty));
  EXPECT_EQ(none.uptime_ms(), std::nullopt);
  EXPECT_EQ(none.host_name(), std::nullopt);
  EXPECT_EQ(none.os_name(), std::nullopt);
}

TEST(SysInfoVolumes, ListsBlockDeviceVolumesOnce) {
  FakeTree t;
  std::string mounts = fixture("mounts_template");
  for (auto at = mounts.find("@ROOT@"); at != std::string::npos; at = mounts.find("@ROOT@"))
    mounts.replace(at, 6, t.root().string());
  t.write("mounts", mounts);
  for (auto d : {"a", "b", "c", "bind", "snap", "z", "cd", "usb stick"}) t.mkdir(d);
  SystemInfo info = system_info_over(roots_of(t));
  auto volumes = info.volumes();
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].name, "/dev/sda1");
  EXPECT_EQ(volumes[0].mount_point, t.path("a").string());
  EXPECT_EQ(volumes[0].file_system, "ext4");
  EXPECT_GT(volumes[0].total_bytes, 0u);
  EXPECT_LE(volumes[0].available_bytes, volumes[0].total_bytes);
  EXPECT_EQ(volumes[1].name, "/dev/sdb1");
  EXPECT_EQ(volumes[1].mount_point, t.path("usb stick").string());
  EXPECT_EQ(volumes[1].file_system, "vfat");
}

// The live system: this test program itself.
TEST(SysInfoLive, FindsThisProcessWithItsFullNameAndMemory) {
  SystemInfo info;
  info.refresh_processes();
  const ProcessEntry* self = info.process(current_pid());
  ASSERT_NE(self, nullptr);
  // Longer than the kernel's 15 bytes of comm.
  EXPECT_EQ(self->name, "platform_sysinfo_tests");
  EXPECT_GT(self->memory_bytes, 1u << 20);

  // Burn CPU for a while so the second refresh measures something.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  info.refresh_processes();
  self = info.process(current_pid());
  ASSERT_NE(self, nullptr);
  EXPECT_GT(self->cpu_usage, 5.0f);
  EXPECT_LT(self->cpu_usage, 400.0f);
}

}  // namespace
}  // namespace zov::platform
