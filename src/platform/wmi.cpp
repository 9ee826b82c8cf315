#include "platform/wmi.hpp"

#include <atomic>

#include "platform/default_impls.hpp"

namespace zov::platform {
namespace {
// A test's replacement; read on every call so a swap takes effect at once.
std::atomic<WmiClient*> g_replacement{nullptr};
}  // namespace

WmiClient& wmi_client() {
  if (auto* r = g_replacement.load(std::memory_order_acquire)) return *r;
  return default_wmi_client();
}

void set_wmi_client_for_tests(WmiClient* replacement) { g_replacement.store(replacement, std::memory_order_release); }

}  // namespace zov::platform
