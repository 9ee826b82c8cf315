// Background work yields to the foreground: the calling thread's priority is
// lowered to below normal (Windows: THREAD_PRIORITY_BELOW_NORMAL; Linux: the
// thread's nice value raised by 5). It is not restored; failures are ignored.
#pragma once

namespace zov::platform {

void lower_current_thread_priority();

}  // namespace zov::platform
