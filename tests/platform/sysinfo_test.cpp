#include "platform/linux/sys_roots.hpp"
#include "platform/sysinfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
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

std::string cpuinfo_of(const std::vector<std::string>& mhz, const std::string& flags) {
  std::string out;
  for (std::size_t i = 0; i < mhz.size(); ++i) {
    out += "processor\t: " + std::to_string(i) + "\nmodel name\t: Test CPU\n";
    if (!flags.empty()) out += "flags\t\t: fpu " + flags + " sse2\n";
    out += "cpu MHz\t\t: " + mhz[i] + "\n\n";
  }
  return out;
}

std::string proc_stat_cpus(int cpus) {
  std::string out = "cpu  1 0 0 1 0 0 0 0 0 0\n";
  for (int i = 0; i < cpus; ++i) out += "cpu" + std::to_string(i) + " 0 0 0 0 0 0 0 0 0 0\n";
  return out + "intr 0\n";
}

// A clock the kernel cannot measure (no cpufreq driver, no "aperfmperf") is
// the fixed nominal one: the list is read again only when the number of
// processors changes. Otherwise every refresh reads the current clocks.
TEST(SysInfoCpus, AFixedClockIsReadAgainOnlyWhenTheProcessorsChange) {
  struct Case {
    const char* name;
    std::string flags;
    bool cpufreq;
    bool reread;
  };
  const Case cases[] = {
      {"no flags, no cpufreq", "", false, false},
      {"flags without aperfmperf", "tsc constant_tsc hypervisor", false, false},
      {"aperfmperf", "tsc aperfmperf constant_tsc", false, true},
      {"cpufreq folder", "tsc", true, true},
  };
  for (const auto& c : cases) {
    FakeTree t;
    if (c.cpufreq) t.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2000000\n");
    t.write("proc/stat", proc_stat_cpus(2));
    t.write("proc/cpuinfo", cpuinfo_of({"2000.000", "2000.000"}, c.flags));
    SystemInfo info = system_info_over(roots_of(t));
    info.refresh_cpu_usage();
    info.refresh_cpu_list(true);
    ASSERT_EQ(info.cpus().size(), 2u) << c.name;
    EXPECT_EQ(info.cpus()[1].frequency_mhz, 2000u) << c.name;
    t.write("proc/cpuinfo", cpuinfo_of({"3000.000", "3100.000"}, c.flags));
    info.refresh_cpu_usage();
    info.refresh_cpu_list(true);
    EXPECT_EQ(info.cpus()[1].frequency_mhz, c.reread ? 3100u : 2000u) << c.name;
    // A third processor comes online.
    t.write("proc/stat", proc_stat_cpus(3));
    t.write("proc/cpuinfo", cpuinfo_of({"3000.000", "3100.000", "3200.000"}, c.flags));
    info.refresh_cpu_usage();
    info.refresh_cpu_list(true);
    ASSERT_EQ(info.cpus().size(), 3u) << c.name;
    EXPECT_EQ(info.cpus()[2].frequency_mhz, 3200u) << c.name;
    EXPECT_EQ(info.cpus()[2].brand, "Test CPU") << c.name;
    // A list without frequencies is always read afresh.
    info.refresh_cpu_list(false);
    EXPECT_EQ(info.cpus()[0].frequency_mhz, 0u) << c.name;
  }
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

// A refreshed handle keeps each process's stat file open. A pid whose folder
// was removed and made again (the fake tree's stand-in for a pid the kernel
// handed to a new process: the kept file no longer reads) is a new process.
TEST_F(SysInfoProcesses, AReusedPidWithAFreshFolderStartsAfresh) {
  t.write("proc/7/stat", stat_line(7, "first", 100, 0, 10, 1));
  t.write("proc/8/stat", stat_line(8, "steady", 100, 0, 20, 1));
  info.refresh_processes();
  t.remove("proc/7");
  t.write("proc/7/stat", stat_line(7, "second", 150, 0, 99, 3));
  t.write("proc/8/stat", stat_line(8, "steady", 130, 0, 20, 1));
  t.write("proc/stat", proc_stat(100, 100));
  info.refresh_processes();
  ASSERT_NE(info.process(7), nullptr);
  EXPECT_EQ(info.process(7)->name, "second");
  EXPECT_EQ(info.process(7)->cpu_usage, 0.0f);
  EXPECT_EQ(info.process(7)->memory_bytes, 3 * info.process(8)->memory_bytes);
  EXPECT_FLOAT_EQ(info.process(8)->cpu_usage, 30.0f);
  // The new process's file is the one kept from now on.
  t.write("proc/7/stat", stat_line(7, "second", 160, 0, 99, 3));
  t.write("proc/stat", proc_stat(200, 200));
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(7)->cpu_usage, 10.0f);
}

TEST_F(SysInfoProcesses, ARenamedProcessKeepsItsUsageBaseline) {
  t.write("proc/9/stat", stat_line(9, "before", 100, 0, 10, 1));
  info.refresh_processes();
  t.write("proc/9/stat", stat_line(9, "after", 125, 0, 10, 1));
  t.write("proc/stat", proc_stat(100, 100));
  info.refresh_processes();
  ASSERT_NE(info.process(9), nullptr);
  EXPECT_EQ(info.process(9)->name, "after");
  EXPECT_FLOAT_EQ(info.process(9)->cpu_usage, 25.0f);
}

TEST_F(SysInfoProcesses, KeptFilesFollowTheProcessesAndAreClosedWithTheHandle) {
  const long before = held_files_in_use_for_tests();
  {
    SystemInfo own = system_info_over(roots_of(t));
    for (std::uint32_t pid : {11u, 12u, 13u}) t.write("proc/" + std::to_string(pid) + "/stat", stat_line(pid, "p", 0, 0, pid, 1));
    own.refresh_processes();
    EXPECT_EQ(held_files_in_use_for_tests(), before + 3);
    t.remove("proc/12");
    own.refresh_processes();
    EXPECT_EQ(own.processes().size(), 2u);
    EXPECT_EQ(held_files_in_use_for_tests(), before + 2);
    t.remove("proc");  // no /proc at all: nothing is kept
    own.refresh_processes();
    EXPECT_TRUE(own.processes().empty());
    EXPECT_EQ(held_files_in_use_for_tests(), before);
    t.write("proc/stat", proc_stat(0, 0));
    t.write("proc/14/stat", stat_line(14, "back", 0, 0, 14, 1));
    own.refresh_processes();
    ASSERT_EQ(own.processes().size(), 1u);
    EXPECT_EQ(own.processes()[0].name, "back");
    EXPECT_EQ(held_files_in_use_for_tests(), before + 1);
  }
  EXPECT_EQ(held_files_in_use_for_tests(), before);
}

// Past the budget of kept files the rest are opened at each refresh, with
// the same figures.
TEST_F(SysInfoProcesses, ProcessesBeyondTheBudgetOfKeptFilesAreStillMeasured) {
  set_held_file_budget_for_tests(held_files_in_use_for_tests() + 1);
  for (std::uint32_t pid : {21u, 22u, 23u}) t.write("proc/" + std::to_string(pid) + "/stat", stat_line(pid, "p", 0, 0, pid, 1));
  info.refresh_processes();
  t.write("proc/stat", proc_stat(100, 100));
  t.write("proc/21/stat", stat_line(21, "p", 10, 0, 21, 1));
  t.write("proc/22/stat", stat_line(22, "p", 20, 0, 22, 1));
  t.remove("proc/23");
  t.write("proc/23/stat", stat_line(23, "reused", 30, 0, 230, 1));
  info.refresh_processes();
  set_held_file_budget_for_tests(-1);
  ASSERT_EQ(info.processes().size(), 3u);
  EXPECT_FLOAT_EQ(info.process(21)->cpu_usage, 10.0f);
  EXPECT_FLOAT_EQ(info.process(22)->cpu_usage, 20.0f);
  EXPECT_EQ(info.process(23)->name, "reused");
  EXPECT_EQ(info.process(23)->cpu_usage, 0.0f);
}

// A kernel thread's stat line with the given CPU ticks and name.
std::string kernel_thread_line(std::uint32_t pid, const std::string& comm, std::uint64_t utime) {
  std::ostringstream s;
  s << pid << " (" << comm << ") I 2 0 0 0 -1 2129984 0 0 0 0 " << utime
    << " 0 0 0 20 0 1 0 5 0 0 18446744073709551615 0 0 0 0 0 0 0 2147483647 0 0 0 0 17 0\n";
  return s.str();
}

// A stat line of a process with `threads` threads.
std::string threaded_line(std::uint32_t pid, const std::string& comm, std::uint64_t utime, int threads,
                          std::uint64_t rss_pages) {
  std::ostringstream s;
  s << pid << " (" << comm << ") S 1 " << pid << " " << pid << " 0 -1 4194560 100 0 0 0 " << utime << " 0 0 0 20 0 "
    << threads << " 0 7 12345678 " << rss_pages << " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0\n";
  return s.str();
}

// While a single-threaded process's run time (schedstat) stays the same, its
// stat line is not read again: nothing in it can have changed. The fake tree
// changes it anyway here, which is how the test sees that it was not read;
// a user process's memory is still measured (statm).
TEST_F(SysInfoProcesses, AProcessThatHasNotRunIsNotReadAgain) {
  t.write("proc/30/stat", kernel_thread_line(30, "kworker/0:1-events", 10));
  t.write("proc/30/schedstat", "100000000 0 5\n");
  t.write("proc/31/stat", threaded_line(31, "daemon", 10, 1, 4));
  t.write("proc/31/statm", "100 4 2 1 0 10 0\n");
  t.write("proc/31/schedstat", "100000000 0 5\n");
  t.write("proc/32/stat", threaded_line(32, "threads", 10, 3, 4));  // several threads: always read
  t.write("proc/32/statm", "100 4 2 1 0 10 0\n");
  t.write("proc/32/schedstat", "100000000 0 5\n");
  t.write("proc/33/stat", threaded_line(33, "no statm", 10, 1, 4));  // nowhere to read memory: always read
  t.write("proc/33/schedstat", "100000000 0 5\n");
  const long files_before = held_files_in_use_for_tests();
  info.refresh_processes();
  // A process seen once keeps its stat file only: most that are this young
  // are gone by the next refresh.
  EXPECT_EQ(held_files_in_use_for_tests(), files_before + 4);
  ASSERT_NE(info.process(30), nullptr);
  EXPECT_EQ(info.process(30)->memory_bytes, 0u);
  const std::uint64_t page = info.process(31)->memory_bytes / 4;
  ASSERT_GT(page, 0u);

  // They ran: read again, and their run time is the baseline from now on.
  t.write("proc/stat", proc_stat(100, 100));
  t.write("proc/30/stat", kernel_thread_line(30, "kworker/0:1-events", 20));
  t.write("proc/30/schedstat", "200000000 0 6\n");
  t.write("proc/31/stat", threaded_line(31, "daemon", 20, 1, 4));
  t.write("proc/31/schedstat", "200000000 0 6\n");
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(30)->cpu_usage, 10.0f);
  EXPECT_FLOAT_EQ(info.process(31)->cpu_usage, 10.0f);
  // Seen again: the kernel thread adds schedstat, the user process schedstat and statm.
  EXPECT_EQ(held_files_in_use_for_tests(), files_before + 7);

  // Idle: the same sightings without their stat lines, the memory afresh.
  t.write("proc/stat", proc_stat(200, 200));
  t.write("proc/30/stat", kernel_thread_line(30, "renamed", 90));
  t.write("proc/31/stat", threaded_line(31, "renamed", 90, 1, 9));
  t.write("proc/31/statm", "100 6 2 1 0 10 0\n");
  t.write("proc/32/stat", threaded_line(32, "threads", 40, 3, 4));
  t.write("proc/33/stat", threaded_line(33, "no statm", 40, 1, 4));
  info.refresh_processes();
  EXPECT_EQ(info.process(30)->cpu_usage, 0.0f);
  EXPECT_EQ(info.process(30)->name, "kworker/0:1-events");
  EXPECT_EQ(info.process(31)->cpu_usage, 0.0f);
  EXPECT_EQ(info.process(31)->name, "daemon");
  EXPECT_EQ(info.process(31)->memory_bytes, 6 * page);
  EXPECT_FLOAT_EQ(info.process(32)->cpu_usage, 30.0f);
  EXPECT_FLOAT_EQ(info.process(33)->cpu_usage, 30.0f);

  // They ran again: everything they did meanwhile is counted, the new names seen.
  t.write("proc/stat", proc_stat(300, 300));
  t.write("proc/30/schedstat", "300000000 0 7\n");
  t.write("proc/31/schedstat", "300000000 0 7\n");
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(30)->cpu_usage, 70.0f);
  EXPECT_EQ(info.process(30)->name, "renamed");
  EXPECT_FLOAT_EQ(info.process(31)->cpu_usage, 70.0f);
  EXPECT_EQ(info.process(31)->name, "renamed");
  EXPECT_EQ(info.process(31)->memory_bytes, 9 * page);

  // A kernel that keeps no run time writes "0 0 0": every refresh reads.
  t.write("proc/30/schedstat", "0 0 0\n");
  t.write("proc/stat", proc_stat(400, 400));
  t.write("proc/30/stat", kernel_thread_line(30, "renamed", 95));
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(30)->cpu_usage, 5.0f);
  t.write("proc/stat", proc_stat(500, 500));
  t.write("proc/30/stat", kernel_thread_line(30, "renamed", 99));
  info.refresh_processes();
  EXPECT_FLOAT_EQ(info.process(30)->cpu_usage, 4.0f);
}

// Processors without the scheduler's tick: nothing is skipped.
TEST_F(SysInfoProcesses, WithTicklessProcessorsEveryProcessIsRead) {
  t.write("sys/devices/system/cpu/nohz_full", "2-3\n");
  SystemInfo tickless = system_info_over(roots_of(t));
  t.write("proc/30/stat", kernel_thread_line(30, "kthread", 10));
  t.write("proc/30/schedstat", "100000000 0 5\n");
  for (std::uint64_t round = 1; round <= 3; ++round) {
    t.write("proc/stat", proc_stat(100 * round, 100 * round));
    t.write("proc/30/stat", kernel_thread_line(30, "kthread", 10 + 5 * round));
    tickless.refresh_processes();
  }
  EXPECT_FLOAT_EQ(tickless.process(30)->cpu_usage, 5.0f);
}

// A kernel thread that ended and whose pid a new process took.
TEST_F(SysInfoProcesses, AKernelThreadsPidTakenByANewProcessIsNew) {
  t.write("proc/40/stat", kernel_thread_line(40, "kthread", 10));
  t.write("proc/40/schedstat", "100000000 0 5\n");
  info.refresh_processes();
  t.write("proc/stat", proc_stat(100, 100));
  t.write("proc/40/schedstat", "200000000 0 6\n");
  t.write("proc/40/stat", kernel_thread_line(40, "kthread", 15));
  info.refresh_processes();
  t.remove("proc/40");
  t.write("proc/40/stat", stat_line(40, "newcomer", 50, 0, 900, 2));
  t.write("proc/stat", proc_stat(200, 200));
  info.refresh_processes();
  ASSERT_NE(info.process(40), nullptr);
  EXPECT_EQ(info.process(40)->name, "newcomer");
  EXPECT_EQ(info.process(40)->cpu_usage, 0.0f);
  EXPECT_GT(info.process(40)->memory_bytes, 0u);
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

// Whether this program holds a descriptor on `target`.
bool holds_open(const std::filesystem::path& target) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(e.path(), link_ec) == target) return true;
  }
  return false;
}

// The live system: a child program is seen while it runs, and the file kept
// on it is closed once it has ended.
TEST(SysInfoLive, AChildThatEndsLeavesTheTableAndItsFile) {
  SystemInfo info;
  auto child = ChildProcess::start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok()) << child.error();
  const std::uint32_t pid = child.value().pid();
  const std::filesystem::path stat_file = "/proc/" + std::to_string(pid) + "/stat";
  info.refresh_processes();
  ASSERT_NE(info.process(pid), nullptr);
  EXPECT_EQ(info.process(pid)->name, "sleep");
  EXPECT_TRUE(holds_open(stat_file));
  info.refresh_processes();
  ASSERT_NE(info.process(pid), nullptr);
  child.value().kill();
  ASSERT_TRUE(child.value().wait_for(std::chrono::seconds(30)).has_value());
  info.refresh_processes();
  EXPECT_EQ(info.process(pid), nullptr);
  EXPECT_FALSE(holds_open(stat_file));
  ASSERT_NE(info.process(current_pid()), nullptr);
}

// Who started whom: the parent from the stat line, and the adopting one once
// the parent has ended, also for a process that has not run since (whose
// stat line is otherwise not read again).
TEST_F(SysInfoProcesses, ParentsAreReadAndAdoptionIsSeenWithoutARun) {
  auto with_parent = [](std::string line, std::uint32_t ppid) {
    const auto close = line.rfind(')');
    const auto field = line.find(' ', close + 3);  // after the state
    const auto end = line.find(' ', field + 1);
    return line.replace(field + 1, end - field - 1, std::to_string(ppid));
  };
  t.write("proc/1/stat", stat_line(1, "init", 0, 0, 1, 1));
  t.write("proc/40/stat", with_parent(threaded_line(40, "browser", 10, 3, 4), 1));
  t.write("proc/41/stat", with_parent(threaded_line(41, "renderer", 10, 1, 4), 40));
  t.write("proc/41/statm", "100 4 2 1 0 10 0\n");
  t.write("proc/41/schedstat", "100000000 0 5\n");
  info.refresh_processes();
  info.refresh_processes();  // the idle renderer's run time is the baseline from here on
  ASSERT_NE(info.process(41), nullptr);
  EXPECT_EQ(info.process(41)->parent_pid, 40u);
  EXPECT_EQ(info.process(40)->parent_pid, 1u);

  t.remove("proc/40");
  t.write("proc/41/stat", with_parent(threaded_line(41, "renderer", 10, 1, 4), 1));
  info.refresh_processes();
  ASSERT_NE(info.process(41), nullptr);
  EXPECT_EQ(info.process(41)->parent_pid, 1u);
  EXPECT_TRUE(info.refresh_process(41));
  EXPECT_EQ(info.process(41)->parent_pid, 1u);
}

TEST(SysInfoLive, AChildNamesThisProcessAsItsParent) {
  SystemInfo info;
  auto child = ChildProcess::start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok()) << child.error();
  info.refresh_processes();
  ASSERT_NE(info.process(child.value().pid()), nullptr);
  EXPECT_EQ(info.process(child.value().pid())->parent_pid, current_pid());
  ASSERT_TRUE(info.refresh_process(child.value().pid()));
  EXPECT_EQ(info.process(child.value().pid())->parent_pid, current_pid());
}

// The live system: processes started between refreshes are all seen, also
// when the listing resumes where the kernel's pids went on from (most
// refreshes do not list the whole of /proc).
TEST(SysInfoLive, ProcessesStartedBetweenRefreshesAreSeen) {
  SystemInfo info;
  info.refresh_processes();
  const long full_before = full_pid_listings_for_tests();
  std::vector<ChildProcess> children;
  for (int i = 0; i < 4; ++i) {
    auto child = ChildProcess::start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.ok()) << child.error();
    children.push_back(std::move(child).value());
    info.refresh_processes();
    for (const auto& c : children) EXPECT_NE(info.process(c.pid()), nullptr) << "child " << c.pid();
  }
  // One whole listing at most, after the kernel's pids wrapped round.
  EXPECT_LE(full_pid_listings_for_tests() - full_before, 1);
  children.front().kill();
  ASSERT_TRUE(children.front().wait_for(std::chrono::seconds(30)).has_value());
  info.refresh_processes();
  EXPECT_EQ(info.process(children.front().pid()), nullptr);
  for (std::size_t i = 1; i < children.size(); ++i) EXPECT_NE(info.process(children[i].pid()), nullptr);
  // Every tenth refresh lists the whole folder.
  const long full_mid = full_pid_listings_for_tests();
  for (int i = 0; i < 10; ++i) info.refresh_processes();
  EXPECT_GE(full_pid_listings_for_tests() - full_mid, 1);
  ASSERT_NE(info.process(current_pid()), nullptr);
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

  // Burn 300 ms of this process's CPU time so the second refresh measures
  // something, however few turns a loaded machine gives it (bounded).
  const std::clock_t start = std::clock();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  volatile unsigned spin = 0;
  while (std::clock() - start < CLOCKS_PER_SEC * 3 / 10 && std::chrono::steady_clock::now() < deadline) spin = spin + 1;
  info.refresh_processes();
  self = info.process(current_pid());
  ASSERT_NE(self, nullptr);
  EXPECT_GT(self->cpu_usage, 5.0f);
  EXPECT_LT(self->cpu_usage, 400.0f);
}

// The size of this process's descriptor table, as the kernel reports it.
long descriptor_table_size() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Growing the table while other threads exist stalls on the kernel's grace
// period: it is grown before main, so a list of every process, with another
// thread running, leaves it as it was.
TEST(SysInfoLive, TheDescriptorTableHoldsTheKeptFilesWithoutGrowing) {
  const long reserved = reserved_descriptors_for_tests();
  EXPECT_GT(reserved, 256);
  std::vector<ChildProcess> extra;
  for (int i = 0; i < 300; ++i) {
    auto c = ChildProcess::start("/bin/sleep", {"600"});
    ASSERT_TRUE(c.ok()) << c.error();
    extra.push_back(std::move(c.value()));
  }
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  const long before = descriptor_table_size();
  EXPECT_GE(before, reserved);
  {
    SystemInfo info;
    for (int i = 0; i < 3; ++i) info.refresh_processes();
    EXPECT_GT(held_files_in_use_for_tests(), 300);
    EXPECT_EQ(descriptor_table_size(), before);
  }
  stop.store(true);
  other.join();
}

}  // namespace
}  // namespace zov::platform
