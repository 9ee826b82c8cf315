#include "platform/process.hpp"

#include <atomic>

#include "platform/default_impls.hpp"

namespace zov::platform {
namespace {
// A test's replacement; read on every call so a swap takes effect at once.
std::atomic<ProcessLauncher*> g_replacement{nullptr};
}  // namespace

ProcessLauncher& process_launcher() {
  if (auto* r = g_replacement.load(std::memory_order_acquire)) return *r;
  return default_process_launcher();
}

void set_process_launcher_for_tests(ProcessLauncher* replacement) { g_replacement.store(replacement, std::memory_order_release); }

}  // namespace zov::platform
