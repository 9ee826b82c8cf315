// A child the caller owns, on Windows: the process handle is kept (as the
// 32-bit value Windows guarantees a handle fits in), which pins the process
// object so its pid cannot be reused while the child is ours.
#include <windows.h>

#include <algorithm>

#include "platform/child_process.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

namespace {
HANDLE to_handle(int value) { return LongToHandle(value); }
}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
  std::string error;
  auto started = win32util::start_process(program, args, CREATE_NO_WINDOW, error);
  if (!started) return fail(error);
  return ChildProcess(started->pid, HandleToLong(started->process));
}

Result<ChildProcess> ChildProcess::start_with_input(const std::string& program, const std::vector<std::string>& args,
                                                    const std::filesystem::path& input_file) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  win32util::Handle input(CreateFileW(input_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!input) return fail(win32util::last_error_text());
  std::string error;
  auto started = win32util::start_process_with_input(program, args, CREATE_NO_WINDOW, input.get(), error);
  if (!started) return fail(error);
  return ChildProcess(started->pid, HandleToLong(started->process));
}

void ChildProcess::release() {
  if (pidfd_ != -1) {
    if (!exit_) {
      kill();
      WaitForSingleObject(to_handle(pidfd_), INFINITE);
    }
    CloseHandle(to_handle(pidfd_));
  }
  pidfd_ = -1;
  pid_ = 0;
}

void ChildProcess::kill() {
  if (pidfd_ == -1 || exit_) return;
  TerminateProcess(to_handle(pidfd_), 1);
}

void ChildProcess::request_end() { kill(); }

std::optional<ChildExit> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (exit_ || pidfd_ == -1) return exit_;
  const auto ms = std::clamp<long long>(timeout.count(), 0, 0x7FFFFFFE);
  if (WaitForSingleObject(to_handle(pidfd_), static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(to_handle(pidfd_), &code)) return std::nullopt;
  ChildExit e;
  e.exit_code = static_cast<int>(code);  // Windows has no signals: a kill is an exit code too
  exit_ = e;
  return exit_;
}

}  // namespace zov::platform
