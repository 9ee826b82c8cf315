// The process list over a fake /proc tree.
#include <gtest/gtest.h>

#include <sstream>

#include "monitor/processes.hpp"
#include "platform/linux/sys_roots.hpp"
#include "support/fake_tree.hpp"

namespace zov::monitor {
namespace {

using zov::test::FakeTree;

std::vector<std::uint32_t> pids_of(const std::vector<ProcessInfo>& rows) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows) out.push_back(r.pid);
  return out;
}

// A fake /proc tree: the process list through the shared handle.
std::string stat_line(std::uint32_t pid, const std::string& comm, std::uint64_t ticks, std::uint64_t rss) {
  // Follows the field order of /proc/<pid>/stat: ticks is user time (field 14) and rss is resident
  // pages (field 24). The start time (field 22) is set to the pid, so a rewritten line still
  // describes the same process.
  std::ostringstream s;
  s << pid << " (" << comm << ") S 1 1 1 0 -1 0 0 0 0 0 " << ticks << " 0 0 0 20 0 1 0 " << pid << " 0 " << rss
    << " 0\n";
  return s.str();
}

TEST(TopProcesses, ThreeProcessesGiveThreeRowsWithProtectedOnesKept) {
  FakeTree t;
  t.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: X\n\nprocessor\t: 1\nmodel name\t: X\n");
  t.write("proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 50 kB\n");
  t.write("proc/stat", "cpu  0 0 0 0 0 0 0 0\ncpu0 0\ncpu1 0\n");
  t.write("proc/10/stat", stat_line(10, "small", 0, 1));
  t.write("proc/20/stat", stat_line(20, "svchost.exe", 0, 3));
  t.write("proc/30/stat", stat_line(30, "big", 0, 9));
  platform::SysRoots roots;
  roots.proc = t.path("proc");
  auto shared = new_shared_system_info(platform::system_info_over(roots));

  // Even a limit of 0 is raised to 5, above the three rows present, so nothing is cut. The order
  // follows the rss values 9, 3, 1.
  for (std::uint64_t limit : {0ull, 3ull, 1000ull}) {
    auto rows = top_processes(*shared, "memory", limit);
    ASSERT_EQ(pids_of(rows), (std::vector<std::uint32_t>{30, 20, 10})) << limit;
    EXPECT_TRUE(rows[1].is_protected);
  }

  // Usage measured between two lists, of the whole machine (two processors).
  t.write("proc/stat", "cpu  200 0 0 0 0 0 0 0\ncpu0 0\ncpu1 0\n");  // 100 ticks per processor
  // 80 of the 100 ticks on one processor is 80%, halved to 40% of a two-processor machine. In the
  // same way 10 ticks become 5%, and pid 20, unchanged at 0%, comes last.
  t.write("proc/10/stat", stat_line(10, "small", 80, 1));
  t.write("proc/30/stat", stat_line(30, "big", 10, 9));
  auto rows = top_processes(*shared, "CPU", 25);
  ASSERT_EQ(pids_of(rows), (std::vector<std::uint32_t>{10, 30, 20}));
  EXPECT_FLOAT_EQ(rows[0].cpu_usage, 40.0f);
  EXPECT_FLOAT_EQ(rows[1].cpu_usage, 5.0f);
}

}  // namespace
}  // namespace zov::monitor
