/*
 * Checks the system summary, the OS version rule and the drive mapping. The live test compares
 * collect_system_summary() with figures read independently from /proc and the standard library, so
 * it tolerates a little drift in uptime. The version rule is driven directly through
 * long_os_version() and once through a fake registry, which has to be in place before the summary
 * is collected. Drive mapping works on hand-made volumes and needs no machine state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/json_write.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"
#include "monitor/registry_values.hpp"
#include "support/fake_registry.hpp"
#include "support/fake_tree.hpp"

namespace zov::monitor {
namespace {

using platform::RegHive;
using zov::test::FakeRegistry;
using zov::test::FakeTree;
using zov::test::ScopedRegistry;
using zov::test::put_dword;
using zov::test::put_text;

constexpr const char* kNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Reads through the stream buffer until end of file, so it does not depend on a reported size,
// which /proc files give as 0. A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the file as triples of key, number and unit, and returns the number unscaled. A line
// without a unit throws the triples out of step and ends the loop, so only keys above the first
// such line can be found; others give 0.
std::uint64_t kernel_meminfo_kib(const std::string& key) {
  std::istringstream in(read_file("/proc/meminfo"));
  std::string k;
  std::uint64_t v = 0;
  std::string unit;
  while (in >> k >> v >> unit)
    if (k == key + ":") return v;
  return 0;
}

// The live machine: the figures agree with the kernel's own.
TEST(SystemSummaryLive, AgreesWithTheKernel) {
  SystemOverview o = collect_system_summary();
  EXPECT_EQ(o.total_memory_bytes, kernel_meminfo_kib("MemTotal") * 1024);
  EXPECT_EQ(o.used_memory_bytes, o.total_memory_bytes - o.available_memory_bytes);
  EXPECT_GT(o.available_memory_bytes, 0u);
  EXPECT_EQ(o.cpu_cores, std::thread::hardware_concurrency());
  std::istringstream up(read_file("/proc/uptime"));
  double uptime = 0;
  up >> uptime;
  // The two readings are taken moments apart and the summary keeps whole seconds only, hence the
  // tolerance of 2.
  EXPECT_NEAR(static_cast<double>(o.uptime_seconds), uptime, 2.0);
  EXPECT_EQ(o.os_name, "Linux");
  EXPECT_NE(o.host_name, "Unknown");
  EXPECT_NE(o.cpu_brand, "");
  auto root = std::find_if(o.drives.begin(), o.drives.end(), [](const DriveInfo& d) { return d.mount_point == "/"; });
  // Must stop the test here, because root is dereferenced below.
  ASSERT_NE(root, o.drives.end());
  EXPECT_GT(root->total_bytes, 0u);
  EXPECT_EQ(root->used_bytes, root->total_bytes - root->available_bytes);
}



// The build is trimmed and must then be a whole number, so " 22621 " counts but "22631.1" does
// not. Only a product name with "Windows 10 " is rewritten, which leaves the Server and Debian
// names alone. A missing or empty product gives plain "Windows" whatever the build.
TEST(OsVersion, ElevenFromBuild22000) {
  const struct {
    std::optional<std::string> product;
    std::optional<std::string> build;
    std::string expected;
  } cases[] = {
      {"Windows 10 Pro", "22631", "Windows 11 Pro"},
      {"Windows 10 Home", "22000", "Windows 11 Home"},
      {"Windows 10 Pro", "21999", "Windows 10 Pro"},
      {"Windows 10 Pro", " 22621 ", "Windows 11 Pro"},
      {"Windows 10 Pro", "22631.1", "Windows 10 Pro"},
      {"Windows 10 Pro", std::nullopt, "Windows 10 Pro"},
      {"Windows 10", "22631", "Windows 10"},  // no space after 10: not the marker
      {"Windows Server 2022 Standard", "20348", "Windows Server 2022 Standard"},
      {"Debian GNU/Linux 12 (bookworm)", "12", "Debian GNU/Linux 12 (bookworm)"},
      {std::nullopt, "22631", "Windows"},
      {"", "22631", "Windows"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(long_os_version(c.product, c.build), c.expected) << c.product.value_or("<none>");
}

TEST(OsVersion, ReadsTextOrDwordBuildFromTheRegistry) {
  FakeRegistry reg;
  put_text(reg, RegHive::LocalMachine, kNtKey, "ProductName", "Windows 10 Enterprise");
  // Stored as a number instead of text, and exactly at the threshold, so the name must change to
  // 11. The other summary fields still come from the live machine and are not checked.
  put_dword(reg, RegHive::LocalMachine, kNtKey, "CurrentBuildNumber", 22000);
  ScopedRegistry use(reg);
  EXPECT_EQ(collect_system_summary().os_version, "Windows 11 Enterprise");
}

// The second volume claims 150 bytes available out of 100. An unsigned 100 - 150 would wrap to a
// huge number, so used is held at 0 while the available figure is passed on unchanged.
TEST(LogicalDisks, MapsInOrderAndNeverUnderflows) {
  std::vector<platform::VolumeEntry> volumes = {{"/dev/sda1", "/", "ext4", 1000, 400},
                                                {"/dev/sdb1", "/media/usb", "vfat", 100, 150}};
  auto drives = map_logical_disks(volumes);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].used_bytes, 600u);
  EXPECT_EQ(drives[1].used_bytes, 0u);
  EXPECT_EQ(rec::to_text(drives[1]),
            R"({"name":"/dev/sdb1","mountPoint":"/media/usb","fileSystem":"vfat","totalBytes":100,)"
            R"("availableBytes":150,"usedBytes":0})");
}



}  // namespace
}  // namespace zov::monitor
