/*
 * Gathers the PC summary from a system-information handle, the registry and the environment.
 * collect_system_summary refreshes memory and the CPU list first, since the later reads take their
 * figures from the handle. Volumes pass through map_logical_disks and the registry texts through
 * long_os_version, both of which work on their arguments alone. Missing values are replaced where
 * they are read, so the record is filled in a single pass.
 */
#include "monitor/system_overview.hpp"

#include <charconv>

#include "common/text.hpp"
#include "win_native/win_native.hpp"
#include "platform/env.hpp"

namespace zov::monitor {

namespace {

constexpr std::string_view kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<std::uint64_t> parse_build(std::string_view text) {
  text = text::trim(text);
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole trimmed text must be digits: from_chars alone would accept "22000abc" as 22000.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::vector<DriveInfo> map_logical_disks(const std::vector<platform::VolumeEntry>& volumes) {
  std::vector<DriveInfo> out;
  out.reserve(volumes.size());
  for (const auto& v : volumes) {
    DriveInfo d;
    d.name = text::to_valid_utf8(v.name);
    d.mount_point = text::to_valid_utf8(v.mount_point);
    d.file_system = text::to_valid_utf8(v.file_system);
    d.total_bytes = v.total_bytes;
    d.available_bytes = v.available_bytes;
    // The subtraction is unsigned and would wrap to a huge number if more were available than the
    // total.
    d.used_bytes = v.available_bytes > v.total_bytes ? 0 : v.total_bytes - v.available_bytes;
    out.push_back(std::move(d));
  }
  return out;
}

std::string long_os_version(const std::optional<std::string>& product_name,
                            const std::optional<std::string>& current_build) {
  if (!product_name || product_name->empty()) return "Windows";
  std::string version = *product_name;
  // Windows 11 still calls itself "Windows 10" in ProductName; its builds
  // start at 22000.
  auto build = current_build ? parse_build(*current_build) : std::nullopt;
  // An absent or unreadable build leaves the product name as it is.
  if (build && *build >= 22000) {
    constexpr std::string_view kTen = "Windows 10 ";
    // "Windows 10 Pro" on build 22631 becomes "Windows 11 Pro"; a bare "Windows 10" lacks the
    // trailing space and stays unchanged.
    if (auto at = version.find(kTen); at != std::string::npos) version.replace(at, kTen.size(), "Windows 11 ");
  }
  return version;
}

SystemOverview collect_system_summary() { return collect_system_summary(platform::SystemInfo()); }

SystemOverview collect_system_summary(platform::SystemInfo info) {
  info.refresh_memory();
  info.refresh_cpu_list(false);
  const auto volumes = info.volumes();

  SystemOverview o;
  o.drives = map_logical_disks(volumes);

  // The brand views text owned by the handle's CPU list, so that list must not be refreshed before
  // the next line copies it.
  std::string_view brand = info.cpus().empty() ? std::string_view() : text::trim(info.cpus().front().brand);
  o.cpu_brand = brand.empty() ? "Unknown CPU" : text::to_valid_utf8(brand);

  o.host_name = info.host_name().value_or("Unknown");
  o.os_name = info.os_name().value_or("Windows");
  o.os_version = long_os_version(win_native::reg_read_text(win_native::RegistryRoot::LocalMachine, kCurrentVersionKey, "ProductName"),
                                 win_native::reg_read_text(win_native::RegistryRoot::LocalMachine, kCurrentVersionKey,
                                               "CurrentBuildNumber"));

  o.cpu_cores = info.cpus().empty() ? 1 : info.cpus().size();
  // Integer division drops the part second: 59999 ms gives 59.
  o.uptime_seconds = info.uptime_ms().value_or(0) / 1000;

  o.total_memory_bytes = info.memory().total_bytes;
  o.available_memory_bytes = info.memory().available_bytes;
  o.used_memory_bytes =
      o.available_memory_bytes > o.total_memory_bytes ? 0 : o.total_memory_bytes - o.available_memory_bytes;

  o.user_profile = platform::env_var("USERPROFILE").value_or("C:\\Users");
  return o;
}

}  // namespace zov::monitor
