/*
 * Routes recycle bin access through one seam shared by getter and test setter.
 */
#include "platform/recycle_bin.hpp"

#include "platform/seam.hpp"

namespace zov::platform {
namespace {
Seam<RecycleBin> g_recycle_bin;
}

RecycleBin& recycle_bin() {
  // The default is passed uncalled, as a function.
  return g_recycle_bin.get(default_recycle_bin);
}

RecycleBin* set_recycle_bin_for_tests(RecycleBin* replacement) { return g_recycle_bin.set(replacement); }

}  // namespace zov::platform
