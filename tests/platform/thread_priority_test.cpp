#include "platform/thread_priority.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zov::platform {
namespace {

TEST(ThreadPriority, LoweringIsPerThreadAndIdempotent) {
  bool lowered = false, again = false, below = false;
  std::thread t([&] {
    lowered = lower_current_thread_priority();
    again = lower_current_thread_priority();
    below = current_thread_below_normal();
    // A thread started from a lowered thread stays at that level, not lower.
    std::thread child([&] { again = again && lower_current_thread_priority() && current_thread_below_normal(); });
    child.join();
  });
  t.join();
  EXPECT_TRUE(lowered);
  EXPECT_TRUE(again);
  EXPECT_TRUE(below);
  EXPECT_FALSE(current_thread_below_normal());  // the test's own thread is untouched
  yield_processor();
}

}  // namespace
}  // namespace zov::platform
