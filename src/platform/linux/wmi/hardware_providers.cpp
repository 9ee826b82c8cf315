// Win32_Tpm and MSFT_PhysicalDisk synthesised from sysfs.
//
// MSFT_PhysicalDisk: FriendlyName from device/model, Size from the 512-byte
// sector count, MediaType from queue/rotational (3 HDD, 4 SSD), BusType from
// where the device hangs in the device tree: nvme 17, usb 7, ata 11 (SATA),
// virtio and Xen 14 (Virtual: a disk the hypervisor provides), other SCSI
// disks 1, anything else left out ("-"). HealthStatus is left out (it maps to
// "Unknown"): the kernel keeps no health verdict, and SMART needs raw device
// access that this program does not take.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <system_error>

#include "common/text.hpp"
#include "platform/linux/wmi/hardware_providers.hpp"
#include "platform/linux/proc_text.hpp"
#include "platform/linux/wmi/providers.hpp"

namespace zov::platform {

namespace fs = std::filesystem;
using namespace linux_detail;

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<std::uint16_t> bus_type_of(const std::string& name, const fs::path& entry) {
  if (starts_with(name, "nvme")) return 17;
  std::error_code ec;
  // /sys/block/<name> links into the device tree: the path tells the bus.
  fs::path target = fs::is_symlink(entry, ec) ? fs::read_symlink(entry, ec) : fs::path();
  const std::string where = target.generic_string();
  if (where.find("/usb") != std::string::npos) return 7;
  if (where.find("/ata") != std::string::npos) return 11;
  if (where.find("/virtio") != std::string::npos || starts_with(name, "vd") || starts_with(name, "xvd")) return 14;
  if (starts_with(name, "sd")) return 1;
  return std::nullopt;
}

}  // namespace

std::vector<WmiRow> tpm_rows(const fs::path& sys_root) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(sys_root / "class" / "tpm", ec)) {
    const std::string name = e.path().filename().string();
    if (starts_with(name, "tpm") && !starts_with(name, "tpmrm")) {
      return {WmiRow{{"IsEnabled_InitialValue", WmiValue(true)}, {"IsActivated_InitialValue", WmiValue(true)}}};
    }
  }
  return {};
}

std::vector<WmiRow> physical_disk_rows(const fs::path& sys_root) {
  std::vector<std::pair<std::string, fs::path>> devices;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(sys_root / "block", ec)) {
    std::string name = e.path().filename().string();
    if (starts_with(name, "loop") || starts_with(name, "ram") || starts_with(name, "zram") || starts_with(name, "dm-"))
      continue;
    devices.emplace_back(std::move(name), e.path());
  }
  std::sort(devices.begin(), devices.end());

  std::vector<WmiRow> rows;
  for (const auto& [name, dir] : devices) {
    WmiRow row;
    row.emplace_back("DeviceId", WmiValue(text::to_valid_utf8(name)));
    if (auto model = read_first_line((dir / "device" / "model").string()); model && !model->empty())
      row.emplace_back("FriendlyName", WmiValue(text::to_valid_utf8(*model)));
    if (auto rot = read_first_line((dir / "queue" / "rotational").string())) {
      if (*rot == "1") row.emplace_back("MediaType", WmiValue(std::uint16_t{3}));
      if (*rot == "0") row.emplace_back("MediaType", WmiValue(std::uint16_t{4}));
    }
    if (auto bus = bus_type_of(name, dir)) row.emplace_back("BusType", WmiValue(*bus));
    if (auto size = read_first_line((dir / "size").string()))
      if (auto sectors = parse_u64(*size)) row.emplace_back("Size", WmiValue(std::uint64_t{*sectors * 512}));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<WmiRow> thermal_zone_rows(const fs::path& sys_root) {
  std::vector<std::pair<std::string, fs::path>> zones;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(sys_root / "class" / "thermal", ec)) {
    std::string name = e.path().filename().string();
    if (starts_with(name, "thermal_zone")) zones.emplace_back(std::move(name), e.path());
  }
  std::sort(zones.begin(), zones.end());
  std::vector<WmiRow> rows;
  for (const auto& [name, dir] : zones) {
    auto line = read_first_line((dir / "temp").string());
    if (!line) continue;
    // Millidegrees Celsius; the class reports Kelvin.
    std::int64_t milli = 0;
    const char* b = line->data();
    const char* end = b + line->size();
    if (auto [p, err] = std::from_chars(b, end, milli); err != std::errc() || p != end) continue;
    WmiRow row;
    row.emplace_back("Name", WmiValue(text::to_valid_utf8(name)));
    row.emplace_back("Temperature", WmiValue(static_cast<double>(milli) / 1000.0 + 273.15));
    rows.push_back(std::move(row));
  }
  return rows;
}

void register_hardware_wmi_providers(const fs::path& sys_root) {
  register_wmi_provider("ROOT\\CIMV2", "Win32_PerfFormattedData_Counters_ThermalZoneInformation",
                        [sys_root] { return thermal_zone_rows(sys_root); });
  register_wmi_provider("ROOT\\CIMV2\\Security\\MicrosoftTpm", "Win32_Tpm", [sys_root] { return tpm_rows(sys_root); });
  register_wmi_provider("ROOT\\Microsoft\\Windows\\Storage", "MSFT_PhysicalDisk",
                        [sys_root] { return physical_disk_rows(sys_root); });
}

}  // namespace zov::platform
