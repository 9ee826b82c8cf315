// The health of the physical disks from the storage management classes, with
// the reliability counters joined by DeviceId. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "platform/wmi.hpp"

namespace zov::monitor {

struct PhysicalDisk {
  std::string friendly_name;
  std::string media_type;
  std::string bus_type;
  std::string health_status;
  std::uint64_t size_bytes = 0;
  std::optional<std::int32_t> temperature_c;
  std::optional<std::uint32_t> wear_percent;
  std::optional<std::uint64_t> read_errors;
  std::optional<std::uint64_t> write_errors;
  std::optional<std::uint64_t> power_on_hours;

  static constexpr auto fields() {
    using R = PhysicalDisk;
    return rec::table("PhysicalDisk", rec::field("friendlyName", &R::friendly_name),
                      rec::field("mediaType", &R::media_type), rec::field("busType", &R::bus_type),
                      rec::field("healthStatus", &R::health_status), rec::field("sizeBytes", &R::size_bytes),
                      rec::field("temperatureC", &R::temperature_c), rec::field("wearPercent", &R::wear_percent),
                      rec::field("readErrors", &R::read_errors), rec::field("writeErrors", &R::write_errors),
                      rec::field("powerOnHours", &R::power_on_hours));
  }
};

// The storage classes' codes as texts; absent or unlisted codes take the
// fallback ("-", "Unspecified", "Unknown").
std::string_view bus_type_name(std::optional<std::uint64_t> code);
std::string_view media_type_name(std::optional<std::uint64_t> code);
std::string_view health_status_name(std::optional<std::uint64_t> code);

// Reliability rows by DeviceId; the last of several with one id counts.
using ReliabilityIndex = std::map<std::string, platform::WmiRow>;
ReliabilityIndex index_reliability_rows(const std::vector<platform::WmiRow>& rows);

PhysicalDisk map_physical_disk_rows(const platform::WmiRow& disk, const ReliabilityIndex& reliability);
std::vector<PhysicalDisk> collect_physical_disks(const std::vector<platform::WmiRow>& disks,
                                                 const ReliabilityIndex& reliability);

// Never fails: a failed disk query answers an empty list.
std::vector<PhysicalDisk> query_physical_disks();

}  // namespace zov::monitor
