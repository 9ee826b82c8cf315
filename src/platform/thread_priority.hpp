// Background work that should yield to the window and the rest of the
// machine runs at below-normal priority.
#pragma once

namespace zov::platform {

// Lowers the calling thread's priority (THREAD_PRIORITY_BELOW_NORMAL on
// Windows, nice +5 on Linux, where threads started from it inherit it).
// Failures are ignored: the work runs at the priority it has.
void lower_current_thread_priority();

}  // namespace zov::platform
