// Thread priority on Linux is each thread's own nice value (the scheduler
// treats every thread on its own); a thread inherits the value of the
// thread that started it.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/thread_priority.hpp"

namespace zov::platform {
namespace {

constexpr int kBelowNormalStep = 5;
constexpr int kLowestNice = 19;

int nice_of(id_t who) {
  errno = 0;
  const int n = getpriority(PRIO_PROCESS, who);
  return errno == 0 ? n : 0;
}

}  // namespace

bool lower_current_thread_priority() {
  // The process's level is its main thread's (its pid names that thread).
  const int target = std::min(nice_of(static_cast<id_t>(getpid())) + kBelowNormalStep, kLowestNice);
  const auto self = static_cast<id_t>(gettid());
  if (nice_of(self) >= target) return true;
  return setpriority(PRIO_PROCESS, self, target) == 0;
}

bool current_thread_below_normal() {
  return nice_of(static_cast<id_t>(gettid())) > nice_of(static_cast<id_t>(getpid()));
}

void yield_processor() { sched_yield(); }

}  // namespace zov::platform
