// Running a function on a thread of its own with a chosen stack size, for
// work that needs more stack than the platform's default thread gets.
#pragma once

#include <cstddef>
#include <functional>

#include "common/result.hpp"

namespace zov::platform {

// Starts `body` on a new thread with a stack of `stack_bytes` and waits for it.
// Fails when the thread cannot be created, or when `body` ends by an exception
// (its message is the failure text).
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace zov::platform
