/*
 * Reads the physical disks and their reliability counters with two WMI queries, joins the two on
 * DeviceId and turns numeric codes into display texts. query_physical_disks runs the queries and
 * indexes the counter rows, then collect_physical_disks maps the disk rows one by one against that
 * index. The index and mapping steps work on rows handed to them and query nothing themselves.
 */
#include "monitor/physical_disks.hpp"

#include "win_native/win_native.hpp"

namespace zov::monitor {

namespace {
constexpr std::string_view kStorageNamespace = "ROOT\\Microsoft\\Windows\\Storage";
}

std::string_view bus_type_name(std::optional<std::uint64_t> code) {
  if (!code) return "-";
  switch (*code) {
    case 1: return "SCSI";
    case 2: return "ATAPI";
    case 3: return "ATA";
    case 7: return "USB";
    case 8: return "RAID";
    case 10: return "SAS";
    case 11: return "SATA";
    case 14: return "Virtual";
    case 17: return "NVMe";
    default: return "-";
  }
}

std::string_view media_type_name(std::optional<std::uint64_t> code) {
  if (!code) return "Unspecified";
  switch (*code) {
    case 3: return "HDD";
    case 4: return "SSD";
    case 5: return "SCM";
    default: return "Unspecified";
  }
}

std::string_view health_status_name(std::optional<std::uint64_t> code) {
  // Code 0 is a real answer ("Healthy"), so an absent code is told apart from it first.
  if (!code) return "Unknown";
  switch (*code) {
    case 0: return "Healthy";
    case 1: return "Warning";
    case 2: return "Unhealthy";
    default: return "Unknown";
  }
}

ReliabilityIndex index_reliability_rows(const std::vector<platform::WmiRow>& rows) {
  ReliabilityIndex index;
  // Rows without a DeviceId are skipped, as no disk could be joined to them.
  for (const auto& row : rows)
    if (auto id = win_native::row_string(row, "DeviceId")) index.insert_or_assign(*id, row);
  return index;
}

PhysicalDisk map_physical_disk_rows(const platform::WmiRow& disk, const ReliabilityIndex& reliability) {
  using namespace win_native;
  PhysicalDisk d;
  const platform::WmiRow* counters = nullptr;
  // Without a DeviceId or a matching row, counters stays null and the five optional figures remain
  // unset instead of reading as zero. The pointer refers into the caller's index.
  if (auto id = row_string(disk, "DeviceId"))
    if (auto it = reliability.find(*id); it != reliability.end()) counters = &it->second;

  d.friendly_name = row_string(disk, "FriendlyName").value_or("Unknown Disk");
  d.media_type = std::string(media_type_name(row_u64(disk, "MediaType")));
  d.bus_type = std::string(bus_type_name(row_u64(disk, "BusType")));
  d.health_status = std::string(health_status_name(row_u64(disk, "HealthStatus")));
  d.size_bytes = row_u64(disk, "Size").value_or(0);
  if (counters) {
    d.temperature_c = row_i32(*counters, "Temperature");
    // Checked before the narrowing cast: 4294967295 still fits 32 bits, while 4294967296 would
    // wrap to 0 percent and is left unset.
    if (auto wear = row_u64(*counters, "Wear"); wear && *wear < 4294967296ull)
      d.wear_percent = static_cast<std::uint32_t>(*wear);
    d.read_errors = row_u64(*counters, "ReadErrorsTotal");
    d.write_errors = row_u64(*counters, "WriteErrorsTotal");
    d.power_on_hours = row_u64(*counters, "PowerOnHours");
  }
  return d;
}

std::vector<PhysicalDisk> collect_physical_disks(const std::vector<platform::WmiRow>& disks,
                                                 const ReliabilityIndex& reliability) {
  std::vector<PhysicalDisk> out;
  out.reserve(disks.size());
  for (const auto& row : disks) out.push_back(map_physical_disk_rows(row, reliability));
  return out;
}

std::vector<PhysicalDisk> query_physical_disks() {
  auto disks = win_native::wmi_query(
      kStorageNamespace, "SELECT DeviceId, FriendlyName, MediaType, BusType, HealthStatus, Size FROM MSFT_PhysicalDisk");
  if (!disks) return {};
  auto counters = win_native::wmi_query(
      kStorageNamespace,
      "SELECT DeviceId, Temperature, Wear, ReadErrorsTotal, WriteErrorsTotal, PowerOnHours FROM "
      "MSFT_StorageReliabilityCounter");
  // Failed counters cost only the optional figures; the disks are still listed, against an empty
  // index.
  const ReliabilityIndex index = counters ? index_reliability_rows(counters.value()) : ReliabilityIndex{};
  return collect_physical_disks(disks.value(), index);
}

}  // namespace zov::monitor
