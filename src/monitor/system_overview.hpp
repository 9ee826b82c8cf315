// The PC summary of the overview page (`SystemOverview` with its drives),
// built on a fresh handle of its own on every call; also used by the reports
// and the AI diagnosis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/record.hpp"
#include "platform/sysinfo.hpp"

namespace zov::monitor {

struct DriveInfo {
  std::string name;
  std::string mount_point;
  std::string file_system;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t used_bytes = 0;  // total - available, 0 when available is the larger

  static constexpr auto fields() {
    using R = DriveInfo;
    return rec::table("DriveInfo", rec::field("name", &R::name), rec::field("mountPoint", &R::mount_point),
                      rec::field("fileSystem", &R::file_system), rec::field("totalBytes", &R::total_bytes),
                      rec::field("availableBytes", &R::available_bytes), rec::field("usedBytes", &R::used_bytes));
  }
};

struct SystemOverview {
  std::string host_name;
  std::string os_name;
  std::string os_version;
  std::string cpu_brand;
  std::uint64_t cpu_cores = 1;
  std::uint64_t uptime_seconds = 0;
  std::uint64_t total_memory_bytes = 0;
  std::uint64_t used_memory_bytes = 0;
  std::uint64_t available_memory_bytes = 0;
  std::vector<DriveInfo> drives;
  std::string user_profile;

  static constexpr auto fields() {
    using R = SystemOverview;
    return rec::table("SystemOverview", rec::field("hostName", &R::host_name), rec::field("osName", &R::os_name),
                      rec::field("osVersion", &R::os_version), rec::field("cpuBrand", &R::cpu_brand),
                      rec::field("cpuCores", &R::cpu_cores), rec::field("uptimeSeconds", &R::uptime_seconds),
                      rec::field("totalMemoryBytes", &R::total_memory_bytes),
                      rec::field("usedMemoryBytes", &R::used_memory_bytes),
                      rec::field("availableMemoryBytes", &R::available_memory_bytes),
                      rec::field("drives", &R::drives), rec::field("userProfile", &R::user_profile));
  }
};

// One entry per volume, in order.
std::vector<DriveInfo> map_logical_disks(const std::vector<platform::VolumeEntry>& volumes);

// ProductName, with "Windows 10 " reading "Windows 11 " from build 22000 on;
// "Windows" when the product name is missing or empty.
std::string long_os_version(const std::optional<std::string>& product_name,
                            const std::optional<std::string>& current_build);

// Never fails: every missing figure takes its fallback. Any thread.
SystemOverview collect_system_summary();
// The same read through the given handle (tests give one over fake trees).
SystemOverview collect_system_summary(platform::SystemInfo info);

}  // namespace zov::monitor
