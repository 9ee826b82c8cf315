// Child processes on Windows. The command line is built from separate
// arguments by the C runtime's quoting rules; the program is looked up on PATH
// first and named explicitly, so nothing in the working folder is started by
// accident. Captured runs get no console window; their two pipes are drained
// together by overlapped reads so neither can fill up and stall the child.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/default_impls.hpp"
#include "platform/process.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

using win32util::Handle;
using win32util::narrow;
using win32util::widen;

namespace {

// One end of a pipe that the child writes to; ours is overlapped, the child's
// is a plain inheritable handle.
struct PipePair {
  Handle ours;
  Handle theirs;
};

Result<PipePair> make_pipe() {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\zov-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
  PipePair p;
  p.ours.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                64 * 1024, 0, nullptr));
  if (!p.ours) return fail(win32util::last_error_text());
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  p.theirs.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!p.theirs) return fail(win32util::last_error_text());
  return p;
}

// Reads one pipe with overlapped I/O into `out` until the writer side closes.
class PipeReader {
 public:
  PipeReader(Handle pipe, std::string& out) : pipe_(std::move(pipe)), out_(&out) {
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  ~PipeReader() { cancel(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool ok() const { return static_cast<bool>(event_); }
  bool done() const { return done_; }
  HANDLE event() const { return event_.get(); }

  // Issues reads until one is pending or the pipe has ended.
  void pump() {
    while (!done_ && !pending_) {
      ov_ = OVERLAPPED{};
      ov_.hEvent = event_.get();
      DWORD n = 0;
      if (ReadFile(pipe_.get(), buf_, sizeof(buf_), &n, &ov_)) {
        // Completed at once; the result is also queued as a completion, so
        // take it from there to keep one path.
        if (!GetOverlappedResult(pipe_.get(), &ov_, &n, FALSE)) {
          done_ = true;
          return;
        }
        out_->append(buf_, n);
        continue;
      }
      const DWORD err = GetLastError();
      if (err == ERROR_IO_PENDING) {
        pending_ = true;
        return;
      }
      done_ = true;  // ERROR_BROKEN_PIPE: the writer has gone
    }
  }

  // The pending read completed (its event is signalled).
  void complete() {
    if (!pending_) return;
    pending_ = false;
    DWORD n = 0;
    if (GetOverlappedResult(pipe_.get(), &ov_, &n, FALSE)) {
      out_->append(buf_, n);
      pump();
    } else {
      done_ = true;
    }
  }

  // Stops a pending read and waits until the system no longer uses the buffer.
  void cancel() {
    if (pending_) {
      CancelIoEx(pipe_.get(), &ov_);
      DWORD n = 0;
      if (GetOverlappedResult(pipe_.get(), &ov_, &n, TRUE)) out_->append(buf_, n);
      pending_ = false;
    }
    done_ = true;
  }

 private:
  Handle pipe_;
  Handle event_;
  std::string* out_;
  OVERLAPPED ov_{};
  char buf_[16 * 1024];
  bool pending_ = false;
  bool done_ = false;
};

class ProcThreadAttributes {
 public:
  explicit ProcThreadAttributes(std::vector<HANDLE> inherit) : handles_(std::move(inherit)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~ProcThreadAttributes() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  Status spawn_detached(const std::string& program, const std::vector<std::string>& args) override {
    std::string error;
    auto started = win32util::start_process(program, args, CREATE_NEW_PROCESS_GROUP, error);
    if (!started) return fail(error);
    CloseHandle(started->process);
    return ok_status();
  }

  Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout) override {
    const auto exe = win32util::resolve_program(program);
    if (!exe) return fail(win32util::error_text(ERROR_FILE_NOT_FOUND));

    auto out_pipe = make_pipe();
    if (!out_pipe) return fail(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return fail(err_pipe.error());
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nul) return fail(win32util::last_error_text());

    // Only these three handles reach the child, so a run on another thread
    // never inherits (and holds open) this run's pipes.
    ProcThreadAttributes attrs({nul.get(), out_pipe->theirs.get(), err_pipe->theirs.get()});
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.get();
    si.StartupInfo.hStdOutput = out_pipe->theirs.get();
    si.StartupInfo.hStdError = err_pipe->theirs.get();
    si.lpAttributeList = attrs.get();
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    if (attrs.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;

    auto line = win32util::command_line_buffer(*exe, args);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe->c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &si.StartupInfo, &pi))
      return fail(win32util::last_error_text());
    Handle process(pi.hProcess);
    CloseHandle(pi.hThread);
    // Our copies of the child's ends must go, or the pipes never report their end.
    out_pipe->theirs.reset();
    err_pipe->theirs.reset();
    nul.reset();

    CapturedRun run;
    PipeReader out(std::move(out_pipe->ours), run.stdout_text);
    PipeReader err(std::move(err_pipe->ours), run.stderr_text);
    if (!out.ok() || !err.ok()) {
      TerminateProcess(process.get(), 1);
      return fail(win32util::last_error_text());
    }
    out.pump();
    err.pump();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool exited = false;
    for (;;) {
      if (exited && out.done() && err.done()) break;
      HANDLE waits[3];
      PipeReader* owners[3] = {};
      DWORD count = 0;
      if (!exited) waits[count++] = process.get();
      for (PipeReader* r : {&out, &err})
        if (!r->done()) {
          owners[count] = r;
          waits[count++] = r->event();
        }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const DWORD wait_ms = left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 0x7FFFFFFF));
      const DWORD rc = WaitForMultipleObjects(count, waits, FALSE, wait_ms);
      if (rc == WAIT_TIMEOUT) break;
      if (rc >= WAIT_OBJECT_0 + count) {
        const std::string why = win32util::last_error_text();
        TerminateProcess(process.get(), 1);
        return fail(why);
      }
      const DWORD i = rc - WAIT_OBJECT_0;
      if (waits[i] == process.get())
        exited = true;
      else
        owners[i]->complete();
    }

    if (!exited) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 5000);
      return fail(fmt::format("{} 실행 시간 초과 ({} ms)", program, timeout.count()));
    }
    // The child has ended but something it started may still hold a pipe:
    // what arrived by the deadline is the output.
    out.cancel();
    err.cancel();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return fail(win32util::last_error_text());
    run.exit_code = static_cast<int>(code);
    return run;
  }
};

}  // namespace

ProcessLauncher& default_process_launcher() {
  static Win32ProcessLauncher instance;
  return instance;
}

std::optional<std::string> find_on_path(const std::string& program) {
  const auto found = win32util::resolve_program(program);
  if (!found) return std::nullopt;
  return narrow(*found);
}

}  // namespace zov::platform
