// A thread with a chosen stack on Windows. The size is a reservation of
// address space (committed as the stack grows), as the main thread's is; the
// CRT's thread start is used so the C runtime is set up for the thread.
#include <windows.h>

#include <process.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "common/thread_pool.hpp"
#include "platform/thread_stack.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {
namespace {

struct ThreadJob {
  const std::function<void()>* body = nullptr;
  std::optional<std::string> failure;
};

unsigned __stdcall thread_entry(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    (*job->body)();
  } catch (...) {
    job->failure = describe_current_exception();
  }
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  if (stack_bytes > 0xFFFFFFFFu) return fail(win32util::error_text(ERROR_INVALID_PARAMETER));
  ThreadJob job;
  job.body = &body;
  const std::uintptr_t raw = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_entry, &job,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (raw == 0) return fail("thread creation: " + win32util::last_error_text());
  win32util::Handle thread(reinterpret_cast<HANDLE>(raw));
  // The job lives on this frame: never return before the thread has ended.
  WaitForSingleObject(thread.get(), INFINITE);
  if (job.failure) return fail(*job.failure);
  return ok_status();
}

}  // namespace zov::platform
