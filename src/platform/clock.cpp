/*
 * Hands out the clock in use: an atomic pointer holds the replacement, null meaning the default.
 * The pointer is not owned, so a replacement must outlive its use.
 */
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

const timeutil::Clock* set_clock_for_tests(const timeutil::Clock* replacement) {
  return g_replacement.exchange(replacement, std::memory_order_acq_rel);
}

}  // namespace zov::platform
