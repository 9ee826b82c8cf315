// Windows answers the TPM and storage classes through WMI itself; the
// stand-in providers of hosts without WMI have nothing to do here.
#include "platform/hardware_providers.hpp"

namespace zov::platform {

std::vector<WmiRow> tpm_rows(const std::filesystem::path&) { return {}; }
std::vector<WmiRow> physical_disk_rows(const std::filesystem::path&) { return {}; }
std::vector<WmiRow> thermal_zone_rows(const std::filesystem::path&) { return {}; }
void register_hardware_wmi_providers(const std::filesystem::path&) {}
void ensure_hardware_wmi_providers() {}

}  // namespace zov::platform
