/*
 * Runs a callable to completion on a new pthread with a stack size of the caller's choosing and
 * reports the outcome as a Status. The job record sits on the calling function's stack, taking the
 * callable in and an exception's text out, which works because the caller blocks in the join until
 * the thread has ended.
 */
#include "platform/thread_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "common/thread_pool.hpp"

namespace zov::platform {
namespace {

struct ThreadJob {
  const std::function<void()>* body = nullptr;
  std::optional<std::string> failure;
};

void* thread_entry(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    (*job->body)();
  } catch (...) {
    // An exception that left a thread's start routine would terminate the process.
    job->failure = describe_current_exception();
  }
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::string("thread attributes: ") + std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc != 0) {
    pthread_attr_destroy(&attr);
    return fail(std::string("thread stack size: ") + std::strerror(rc));
  }
  ThreadJob job;
  job.body = &body;
  pthread_t thread;
  rc = pthread_create(&thread, &attr, thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::string("thread creation: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (job.failure) return fail(*job.failure);
  return ok_status();
}

}  // namespace zov::platform
