/*
 * Runs queued tasks on detached threads, adding a thread when more tasks wait than workers are
 * idle. The queue and the counters are shared under mu_. cv_ wakes workers, and drained_ tells the
 * destructor that the last one has left.
 */
#include "common/thread_pool.hpp"

#include <exception>
#include <system_error>
#include <thread>

namespace zov {

BlockingPool::BlockingPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  drained_.wait(lock, [this] { return workers_ == 0; });
}

void BlockingPool::submit(std::function<void()> task) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(task));
  // A notified worker still counts in idle_ until it wakes, so the test is against the whole
  // queue: with one idle worker, a second quick submit sees 1 < 2 and starts a thread.
  if (idle_ >= queue_.size()) {
    cv_.notify_one();
    return;
  }
  ++workers_;
  lock.unlock();
  try {
    std::thread([this] { worker_loop(); }).detach();
  } catch (const std::system_error&) {
    // No new thread: an existing worker takes the task when it is free.
    lock.lock();
    --workers_;
    cv_.notify_one();
  }
}

void BlockingPool::worker_loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      const bool woke = cv_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;
    }
    // Stopping ends the loop only once the queue is empty, so queued tasks still run.
    if (queue_.empty()) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // The task's own answer guard reports failures; nothing may escape here.
    }
    lock.lock();
  }
  --workers_;
  // Notified under the lock, so the destructor cannot return while this thread still uses
  // drained_.
  if (workers_ == 0) drained_.notify_all();
}

std::size_t BlockingPool::worker_count() const {
  std::lock_guard lock(mu_);
  return workers_;
}

BlockingPool& BlockingPool::shared() {
  static auto* pool = new BlockingPool();
  return *pool;
}

std::string describe_current_exception() {
  try {
    // Valid only inside a handler: with no exception in flight a bare throw calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

bool spawn_detached(std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      try {
        body();
      } catch (...) {
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace zov
