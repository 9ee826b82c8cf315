/*
 * Answers the test's replacement while one is set, else the build's own bin; the replacement is
 * only borrowed, so it must outlive its use.
 */
#include "platform/recycle_bin.hpp"

#include <atomic>

namespace zov::platform {
namespace {
std::atomic<RecycleBin*> g_replacement{nullptr};
}

RecycleBin& recycle_bin() {
  RecycleBin* r = g_replacement.load(std::memory_order_acquire);
  return r ? *r : default_recycle_bin();
}

void set_recycle_bin_for_tests(RecycleBin* replacement) { g_replacement.store(replacement, std::memory_order_release); }

}  // namespace zov::platform
