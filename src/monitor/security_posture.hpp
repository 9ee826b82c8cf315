// Microsoft Defender, the three firewall profiles and the TPM as WMI reports
// them; each value true, false or null (not determined). Any thread.
#pragma once

#include <optional>
#include <vector>

#include "common/json_write.hpp"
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
};

json::Json to_json(const SecurityPosture& p);

// Never fails: a query that fails or gives no rows leaves its values null.
SecurityPosture query_security_posture();

}  // namespace zov::monitor
