#include "platform/thread_stack.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// Touches most of the stack it was promised: a default 8 MiB-or-less
// thread with a smaller stack would fault here.
int deep(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  return n == 0 ? pad[0] : deep(n - 1) + 1;
}

TEST(RunOnThreadWithStack, RunsTheBodyOnAnotherThreadWithTheRequestedStack) {
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  int depth = 0;
  auto st = zov::platform::run_on_thread_with_stack(64 * 1024 * 1024, [&] {
    ran_on = std::this_thread::get_id();
    depth = deep(10000);  // about 40 MiB of frames
  });
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_NE(ran_on, caller);
  EXPECT_EQ(depth, 10000);
}

TEST(RunOnThreadWithStack, AnExceptionInTheBodyBecomesTheFailure) {
  auto st = zov::platform::run_on_thread_with_stack(1 << 20, [] { throw std::runtime_error("context broke"); });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "context broke");
}

}  // namespace
