// The one shape of a facility that tests may replace: the test's replacement
// when one is set, else the build's own implementation. The replacement is
// read on every call, so a swap takes effect at once; setting one answers
// the replacement it displaced, so scopes nest (tests/support/scoped_seam).
#pragma once

#include <atomic>

namespace zov::platform {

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

}  // namespace zov::platform
