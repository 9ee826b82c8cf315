#include "platform/registry.hpp"

#include <atomic>

#include "platform/default_impls.hpp"

namespace zov::platform {
namespace {
// A test's replacement; read on every call so a swap takes effect at once.
std::atomic<Registry*> g_replacement{nullptr};
}  // namespace

Registry& registry() {
  if (auto* r = g_replacement.load(std::memory_order_acquire)) return *r;
  return default_registry();
}

void set_registry_for_tests(Registry* replacement) { g_replacement.store(replacement, std::memory_order_release); }

}  // namespace zov::platform
