// Microsoft Defender, the three firewall profiles and the TPM as WMI reports
// them; each value true, false or null (not determined). Any thread.
#pragma once

#include <optional>
#include <vector>

#include "common/record.hpp"
#include "platform/wmi.hpp"

namespace zov::monitor {

struct SecurityPosture {
  std::optional<bool> defender_enabled;
  std::optional<bool> real_time_protection;
  std::optional<bool> firewall_domain;
  std::optional<bool> firewall_private;
  std::optional<bool> firewall_public;
  std::optional<bool> tpm_present;
  std::optional<bool> tpm_ready;

  static constexpr auto fields() {
    using R = SecurityPosture;
    return rec::table("SecurityPosture", rec::field("defenderEnabled", &R::defender_enabled),
                      rec::field("realTimeProtection", &R::real_time_protection),
                      rec::field("firewallDomain", &R::firewall_domain),
                      rec::field("firewallPrivate", &R::firewall_private),
                      rec::field("firewallPublic", &R::firewall_public), rec::field("tpmPresent", &R::tpm_present),
                      rec::field("tpmReady", &R::tpm_ready));
  }
};

// Never fails: a query that fails or gives no rows leaves its values null.
SecurityPosture query_security_posture();

}  // namespace zov::monitor
