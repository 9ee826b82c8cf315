// No WMI service here: queries are answered by the providers registered
// per (namespace, class), synthesised from /proc and /sys. The client puts
// the host's own providers in place when it is first asked for.
#include "platform/default_impls.hpp"
#include "platform/linux/wmi/hardware_providers.hpp"
#include "platform/linux/wmi/network_providers.hpp"
#include "platform/linux/wmi/providers.hpp"

namespace zov::platform {
namespace {

class ProviderWmiClient final : public WmiClient {
 public:
  ProviderWmiClient() {
    register_hardware_wmi_providers("/sys");
    register_network_wmi_providers("/proc/net/route");
  }

  std::variant<std::vector<WmiRow>, WmiError> query(std::string_view ns, std::string_view wql) override {
    return query_wmi_providers(ns, wql);
  }
};

}  // namespace

WmiClient& default_wmi_client() {
  static ProviderWmiClient client;
  return client;
}

}  // namespace zov::platform
