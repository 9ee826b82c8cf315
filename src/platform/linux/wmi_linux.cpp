// No WMI service here: queries are answered by the providers registered
// per (namespace, class), synthesised from /proc and /sys by their modules.
#include "platform/default_impls.hpp"
#include "platform/wmi_providers.hpp"

namespace zov::platform {
namespace {

class ProviderWmiClient final : public WmiClient {
 public:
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
