#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/thread_priority.hpp"

namespace zov::platform {

void lower_current_thread_priority() {
  // On Linux the nice value is per thread when addressed by thread id.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (now == -1 && errno != 0) return;
  if (now < 5) (void)::setpriority(PRIO_PROCESS, tid, 5);
}

}  // namespace zov::platform
