// The registry, WMI and process seams (platform/seam.hpp).
#include "platform/default_impls.hpp"
#include "platform/seam.hpp"

namespace zov::platform {
namespace {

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
