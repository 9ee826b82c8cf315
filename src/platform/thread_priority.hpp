// Scheduling of the calling thread: background work runs below normal
// priority and hands the processor back between its blocks of work.
#pragma once

namespace zov::platform {

// Lowers the calling thread to below-normal priority (Windows
// THREAD_PRIORITY_BELOW_NORMAL; on Linux a nice value five above the
// process's, at most 19). Idempotent: a thread that is already there, or
// lower, is left alone. Answers false when the system refused.
bool lower_current_thread_priority();

// Whether the calling thread runs below normal priority.
bool current_thread_below_normal();

// Offers the rest of the calling thread's time slice to another ready thread.
void yield_processor();

}  // namespace zov::platform
