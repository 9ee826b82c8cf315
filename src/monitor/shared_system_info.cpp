/*
 * Builds the shared handle and refreshes it before anyone else holds the pointer, so no lock is
 * taken here.
 */
#include "monitor/shared_system_info.hpp"

namespace zov::monitor {

std::shared_ptr<SharedSystemInfo> new_shared_system_info(platform::SystemInfo handle) {
  auto shared = std::make_shared<SharedSystemInfo>(std::move(handle));
  shared->info.refresh_memory();
  shared->info.refresh_cpu_list(false);
  shared->info.refresh_cpu_usage();
  shared->info.refresh_cpu_usage();
  return shared;
}

}  // namespace zov::monitor
