// WMI classes about the hardware that the host answers itself where there is
// no WMI: Win32_Tpm (ROOT\CIMV2\Security\MicrosoftTpm) and MSFT_PhysicalDisk
// (ROOT\Microsoft\Windows\Storage), and the thermal zones
// (Win32_PerfFormattedData_Counters_ThermalZoneInformation). MSFT_StorageReliabilityCounter
// has no source here and answers no rows; Defender and the firewall have none either.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/wmi.hpp"

namespace zov::platform {

// One row when a TPM device exists (enabled and activated, as the kernel only
// lists a TPM it can use); none otherwise.
std::vector<WmiRow> tpm_rows(const std::filesystem::path& sys_root);
// One row per whole disk of /sys/block (loop, RAM, zram and device-mapper
// devices left out), in name order.
std::vector<WmiRow> physical_disk_rows(const std::filesystem::path& sys_root);
// Win32_PerfFormattedData_Counters_ThermalZoneInformation (ROOT\CIMV2): one
// row per /sys/class/thermal/thermal_zone*, Name and Temperature in Kelvin.
std::vector<WmiRow> thermal_zone_rows(const std::filesystem::path& sys_root);

// Registers the providers above over `sys_root` (replacing earlier ones).
void register_hardware_wmi_providers(const std::filesystem::path& sys_root = "/sys");
}  // namespace zov::platform
