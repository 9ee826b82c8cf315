// The overview and the live telemetry over fake /proc trees.
#include <gtest/gtest.h>

#include "common/record.hpp"
#include "common/time_util.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"
#include "monitor/registry_values.hpp"
#include "platform/linux/sys_roots.hpp"
#include "support/fake_registry.hpp"
#include "support/fake_tree.hpp"

namespace zov::monitor {
namespace {

using platform::RegHive;
using zov::test::FakeRegistry;
using zov::test::FakeTree;
using zov::test::ScopedRegistry;
using zov::test::put_text;

constexpr const char* kNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Nothing is written under the tree, so the proc and mounts paths lead to no data and the registry
// holds no keys. Each field must then land on its own fallback instead of failing the whole
// summary.
TEST(SystemSummaryFallbacks, EmptyKernelViews) {
  FakeTree t;
  platform::SysRoots roots;
  roots.proc = t.path("proc");
  roots.mounts = t.path("mounts");
  FakeRegistry reg;
  // Installed before the summary is collected, because the OS version is looked up in the registry
  // during that call.
  ScopedRegistry use(reg);
  SystemOverview o = collect_system_summary(platform::system_info_over(roots));
  EXPECT_EQ(o.host_name, "Unknown");
  EXPECT_EQ(o.os_name, "Windows");
  EXPECT_EQ(o.os_version, "Windows");
  EXPECT_EQ(o.cpu_brand, "Unknown CPU");
  // The count falls back to 1, not 0, so a per-processor division stays defined.
  EXPECT_EQ(o.cpu_cores, 1u);
  EXPECT_EQ(o.uptime_seconds, 0u);
  EXPECT_EQ(o.total_memory_bytes, 0u);
  EXPECT_TRUE(o.drives.empty());
}

TEST(SystemSummaryFallbacks, BlankBrandAndRecordKeys) {
  FakeTree t;
  // The first record's model name is only blanks, and the second record's "Other" must not be
  // taken in its place. Both records still count as processors, hence 2 cores.
  t.write("proc/cpuinfo", "processor\t: 0\nmodel name\t:    \t \n\nprocessor\t: 1\nmodel name\t: Other\n");
  // The fraction is cut, not rounded: 3661.99 becomes 3661.
  t.write("proc/uptime", "3661.99 1.00\n");
  // The kB figures are multiplied by 1024: 2 kB total gives 2048 bytes, 1 kB available gives 1024,
  // and the difference of 1024 is the used memory.
  t.write("proc/meminfo", "MemTotal: 2 kB\nMemAvailable: 1 kB\n");
  t.write("proc/sys/kernel/hostname", "box\n");
  t.write("proc/sys/kernel/ostype", "Linux\n");
  platform::SysRoots roots;
  roots.proc = t.path("proc");
  roots.mounts = t.path("mounts");
  FakeRegistry reg;
  put_text(reg, RegHive::LocalMachine, kNtKey, "ProductName", "Windows 10 Pro");
  // Build 22631 is at least 22000, so the product name "Windows 10 Pro" comes out as "Windows 11
  // Pro".
  put_text(reg, RegHive::LocalMachine, kNtKey, "CurrentBuildNumber", "22631");
  ScopedRegistry use(reg);
  SystemOverview o = collect_system_summary(platform::system_info_over(roots));
  EXPECT_EQ(o.cpu_brand, "Unknown CPU");
  EXPECT_EQ(o.cpu_cores, 2u);
  EXPECT_EQ(o.uptime_seconds, 3661u);
  o.user_profile = "C:\\Users\\kim";  // from the environment; fixed for the comparison
  EXPECT_EQ(rec::to_text(o),
            R"({"hostName":"box","osName":"Linux","osVersion":"Windows 11 Pro","cpuBrand":"Unknown CPU","cpuCores":2,)"
            R"("uptimeSeconds":3661,"totalMemoryBytes":2048,"usedMemoryBytes":1024,"availableMemoryBytes":1024,)"
            R"("drives":[],"userProfile":"C:\\Users\\kim"})");
}

TEST(LiveTelemetry, MeasuresSinceThePreviousCpuRefresh) {
  FakeTree t;
  // This first sample must exist before the handle is built, since it is the baseline: 1000 ticks
  // in total, 900 of them idle.
  t.write("proc/stat", "cpu  100 0 0 900 0 0 0 0\ncpu0 0\n");
  t.write("proc/meminfo", "MemTotal: 3 kB\nMemAvailable: 2 kB\n");
  platform::SysRoots roots;
  roots.proc = t.path("proc");
  auto shared = new_shared_system_info(platform::system_info_over(roots));
  t.write("proc/stat", "cpu  125 0 0 975 0 0 0 0\ncpu0 0\n");  // 25 of 100 ticks busy
  timeutil::FixedClock clock(timeutil::from_unix_millis(1700000000123));
  LiveTelemetry tel = get_live_telemetry(*shared, clock);
  // Used memory is 3 - 2 = 1 kB, and 1024 / 3072 as a float percentage prints as 33.333332.
  EXPECT_EQ(rec::to_text(tel),
            R"({"timestampMs":1700000000123,"cpuUsagePercent":25.0,"memoryUsedBytes":1024,"memoryTotalBytes":3072,)"
            R"("memoryPercent":33.333332})");
  EXPECT_TRUE(shared->info.processes().empty()) << "telemetry never reads the process table";
}

// With no meminfo the total is 0, and the percentage must be a plain 0 and not the NaN that 0 / 0
// would give.
TEST(LiveTelemetry, ZeroMemoryGivesZeroPercent) {
  FakeTree t;
  platform::SysRoots roots;
  roots.proc = t.path("proc");
  auto shared = new_shared_system_info(platform::system_info_over(roots));
  LiveTelemetry tel = get_live_telemetry(*shared);
  EXPECT_EQ(tel.memory_total_bytes, 0u);
  EXPECT_EQ(tel.memory_percent, 0.0f);
  // No clock is passed, so the default one is used. The bound is in milliseconds: a reading in
  // seconds would be about a thousand times too small and fail.
  EXPECT_GT(tel.timestamp_ms, 1600000000000);
}

}  // namespace
}  // namespace zov::monitor
