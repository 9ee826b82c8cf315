// The blocking pool that background commands run on, and the helper for
// detached threads. The pool grows with demand: a task never waits for a busy
// worker, so one stuck call starves nothing; idle workers retire after a while.
// Every thread body catches everything: an escaping exception would end the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace zov {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `task` on an idle worker or on a new one. The task reports its own
  // failures; an exception that still escapes it is swallowed.
  void submit(std::function<void()> task);

  std::size_t worker_count() const;

  // The process-wide pool of the command bridge (never destroyed).
  static BlockingPool& shared();

 private:
  void worker_loop();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::chrono::milliseconds idle_timeout_;
};

// Text of a caught exception: its what(), or a generic description.
std::string describe_current_exception();

// Starts a detached thread running `body`; exceptions are caught and dropped.
// Answers false when the thread could not be created.
bool spawn_detached(std::function<void()> body);

}  // namespace zov
