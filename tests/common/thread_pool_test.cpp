/*
 * Checks that the pool grows when its workers are blocked, survives throwing tasks and lets idle
 * workers go, and that a detached thread swallows exceptions. Promises signal progress between
 * threads, and long timeouts bound the waits so that most failures do not hang.
 */
#include "common/thread_pool.hpp"

#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(BlockingPool, StuckTasksDoNotStarveNewOnes) {
  zov::BlockingPool pool(200ms);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> stuck{0};
  // Eight tasks block until release is set. The ninth can only run if the pool adds a worker,
  // hence the count of at least 9.
  for (int i = 0; i < 8; ++i)
    pool.submit([&, released] {
      ++stuck;
      released.wait();
    });
  std::promise<void> ran;
  pool.submit([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_GE(pool.worker_count(), 9u);
  // Must come before the pool goes away, since the eight tasks wait without a timeout.
  release.set_value();
}

TEST(BlockingPool, ThrowingTaskLeavesPoolUsable) {
  zov::BlockingPool pool(200ms);
  pool.submit([] { throw std::runtime_error("boom"); });
  std::promise<int> p;
  pool.submit([&] { p.set_value(7); });
  auto f = p.get_future();
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(f.get(), 7);
}

TEST(BlockingPool, IdleWorkersRetire) {
  zov::BlockingPool pool(50ms);
  std::promise<void> p;
  pool.submit([&] { p.set_value(); });
  p.get_future().wait();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (pool.worker_count() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.worker_count(), 0u);
}

TEST(SpawnDetached, CatchesEverything) {
  std::promise<void> p;
  ASSERT_TRUE(zov::spawn_detached([&] {
    p.set_value();
    throw 42;  // must not end the process
  }));
  EXPECT_EQ(p.get_future().wait_for(30s), std::future_status::ready);
  // The promise is set before the throw, so this pause gives the exception time to be raised while
  // the test is still running.
  std::this_thread::sleep_for(20ms);
}

TEST(DescribeException, UsesWhat) {
  try {
    throw std::runtime_error("디스크 오류");
  } catch (...) {
    EXPECT_EQ(zov::describe_current_exception(), "디스크 오류");
  }
}

}  // namespace
