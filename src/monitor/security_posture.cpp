/*
 * Fills one SecurityPosture from three independent WMI queries: Defender, the firewall profiles
 * and the TPM. A query that fails leaves only its own values null, and the others still run.
 */
#include "monitor/security_posture.hpp"

#include "common/text.hpp"
#include "win_native/win_native.hpp"

namespace zov::monitor {

SecurityPosture query_security_posture() {
  using namespace win_native;
  SecurityPosture p;

  if (auto rows = wmi_query("ROOT\\Microsoft\\Windows\\Defender",
                            "SELECT AntivirusEnabled, RealTimeProtectionEnabled FROM MSFT_MpComputerStatus");
      rows && !rows->empty()) {
    const WmiRow& first = rows->front();
    p.defender_enabled = row_bool(first, "AntivirusEnabled");
    p.real_time_protection = row_bool(first, "RealTimeProtectionEnabled");
  }

  if (auto rows = wmi_query("ROOT\\StandardCimv2", "SELECT Name, Enabled FROM MSFT_NetFirewallProfile")) {
    for (const WmiRow& row : rows.value()) {
      auto name = row_string(row, "Name");
      if (!name) continue;
      const auto enabled = row_bool(row, "Enabled");
      // Profiles are matched by name without regard to ASCII case, so row order does not matter;
      // other names are ignored.
      const std::string lowered = text::ascii_lower(*name);
      if (lowered == "domain") p.firewall_domain = enabled;
      else if (lowered == "private") p.firewall_private = enabled;
      else if (lowered == "public") p.firewall_public = enabled;
    }
  }

  if (auto rows = wmi_query("ROOT\\CIMV2\\Security\\MicrosoftTpm",
                            "SELECT IsEnabled_InitialValue, IsActivated_InitialValue FROM Win32_Tpm");
      rows && !rows->empty()) {
    const WmiRow& first = rows->front();
    // Only a returned row sets this, so no row means null, not false. Readiness needs both flags:
    // one true and one missing gives false.
    p.tpm_present = true;
    p.tpm_ready = row_bool(first, "IsEnabled_InitialValue").value_or(false) &&
                  row_bool(first, "IsActivated_InitialValue").value_or(false);
  }
  return p;
}

}  // namespace zov::monitor
