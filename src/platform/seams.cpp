// The seams that tests may replace: each facility answers a test's
// replacement when one is set, else the build's own implementation. The
// replacement is read on every call so a swap takes effect at once.
#include <atomic>

#include "platform/default_impls.hpp"

namespace zov::platform {
namespace {

template <class Facility>
class Seam {
 public:
  Facility& get(Facility& (*build_default)()) const {
    if (auto* r = replacement_.load(std::memory_order_acquire)) return *r;
    return build_default();
  }
  Facility* set(Facility* replacement) { return replacement_.exchange(replacement, std::memory_order_acq_rel); }

 private:
  std::atomic<Facility*> replacement_{nullptr};
};

Seam<Registry> g_registry;
Seam<WmiClient> g_wmi_client;
Seam<ProcessLauncher> g_process_launcher;

}  // namespace

Registry& registry() { return g_registry.get(default_registry); }
Registry* set_registry_for_tests(Registry* replacement) { return g_registry.set(replacement); }

WmiClient& wmi_client() { return g_wmi_client.get(default_wmi_client); }
WmiClient* set_wmi_client_for_tests(WmiClient* replacement) { return g_wmi_client.set(replacement); }

ProcessLauncher& process_launcher() { return g_process_launcher.get(default_process_launcher); }
ProcessLauncher* set_process_launcher_for_tests(ProcessLauncher* replacement) {
  return g_process_launcher.set(replacement);
}

}  // namespace zov::platform
