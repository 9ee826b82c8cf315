// Thread priority on Windows: SetThreadPriority on the calling thread, and
// SwitchToThread to hand the processor on.
#include <windows.h>

#include "platform/thread_priority.hpp"

namespace zov::platform {

bool lower_current_thread_priority() {
  HANDLE self = GetCurrentThread();
  const int now = GetThreadPriority(self);
  if (now != THREAD_PRIORITY_ERROR_RETURN && now <= THREAD_PRIORITY_BELOW_NORMAL) return true;
  return SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

bool current_thread_below_normal() {
  const int now = GetThreadPriority(GetCurrentThread());
  return now != THREAD_PRIORITY_ERROR_RETURN && now < THREAD_PRIORITY_NORMAL;
}

void yield_processor() { SwitchToThread(); }

}  // namespace zov::platform
