#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_priority.hpp"

namespace zov::platform {

void lower_current_thread_priority() {
  // On Linux the nice value belongs to the thread named by its id.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int now = ::getpriority(PRIO_PROCESS, tid);
  (void)::setpriority(PRIO_PROCESS, tid, now + 5 > 19 ? 19 : now + 5);
}

}  // namespace zov::platform
