#include "platform/clock.hpp"

#include "platform/seam.hpp"

namespace zov::platform {

const timeutil::Clock& default_clock();

namespace {
Seam<const timeutil::Clock> g_clock;
}

const timeutil::Clock& clock() {
  return g_clock.get(default_clock);
}

const timeutil::Clock* set_clock_for_tests(const timeutil::Clock* replacement) {
  return g_clock.set(replacement);
}

}  // namespace zov::platform
