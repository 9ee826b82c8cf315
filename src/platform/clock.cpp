#include "platform/clock.hpp"

#include <atomic>

namespace zov::platform {

const timeutil::Clock& default_clock();

namespace {
std::atomic<const timeutil::Clock*> g_replacement{nullptr};
}

const timeutil::Clock& clock() {
  if (const auto* r = g_replacement.load(std::memory_order_acquire)) return *r;
  return default_clock();
}

void set_clock_for_tests(const timeutil::Clock* replacement) {
  g_replacement.store(replacement, std::memory_order_release);
}

}  // namespace zov::platform
