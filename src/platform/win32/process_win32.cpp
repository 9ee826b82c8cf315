// Child processes on Windows. The command line is built from separate
// arguments by the C runtime's quoting rules; the program is looked up on PATH
// first and named explicitly, so nothing in the working folder is started by
// accident. Captured runs get no console window; their two pipes are drained
// together by overlapped reads so neither can fill up and stall the child,
// and the program's end is watched with them.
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
#include "platform/streaming_child.hpp"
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
        append_captured(*out_, std::string_view(buf_, n));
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
      append_captured(*out_, std::string_view(buf_, n));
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
      if (GetOverlappedResult(pipe_.get(), &ov_, &n, TRUE)) append_captured(*out_, std::string_view(buf_, n));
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


// CreateProcessW's answer for a program that asks for elevation (MinGW's
// headers leave it out).
constexpr DWORD kElevationRequired = 740;

// The kinds the shell's codes tell apart, from CreateProcessW's error.
StartError start_error_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return StartError::NotFound;
    case ERROR_ACCESS_DENIED:
    case kElevationRequired:
      return StartError::AccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return StartError::OutOfMemory;
    default:
      return StartError::Other;
  }
}

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  StartStatus spawn_detached(const std::string& program, const std::vector<std::string>& args) override {
    std::string error;
    DWORD code = 0;
    auto started = win32util::start_process(program, args, CREATE_NEW_PROCESS_GROUP, error, &code);
    if (!started) return StartFailure{start_error_of(code), std::move(error)};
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
    win32util::ProcThreadAttributes attrs({nul.get(), out_pipe->theirs.get(), err_pipe->theirs.get()});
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

    auto deadline = std::chrono::steady_clock::now() + timeout;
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
      if (waits[i] == process.get()) {
        exited = true;
        // Something the program started may hold its pipes for as long as
        // it runs: what is left in them is read for a short grace only.
        deadline = std::min(deadline, std::chrono::steady_clock::now() + kCapturedExitGrace);
      } else {
        owners[i]->complete();
      }
    }

    if (!exited) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 5000);
      out.cancel();
      err.cancel();
      trim_captured(run.stdout_text);
      trim_captured(run.stderr_text);
      run.timed_out = true;
      run.exit_code = -1;
      return run;
    }
    out.cancel();
    err.cancel();
    trim_captured(run.stdout_text);
    trim_captured(run.stderr_text);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return fail(win32util::last_error_text());
    run.exit_code = static_cast<int>(code);
    return run;
  }
};

// A streaming child: the read end of an anonymous pipe is ours (blocking
// reads on the reader's thread), the write end and NUL are the only handles
// the child inherits.
class PipeOutput final : public ChildOutput {
 public:
  explicit PipeOutput(Handle h) : h_(std::move(h)) {}
  std::ptrdiff_t read(char* buf, std::size_t size) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!ReadFile(h_.get(), buf, want, &n, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  Handle h_;
};

class Win32StreamingChild final : public StreamingChild {
 public:
  Win32StreamingChild(DWORD pid, Handle process, Handle out)
      : pid_(pid), process_(std::move(process)), output_(std::make_unique<PipeOutput>(std::move(out))) {}
  ~Win32StreamingChild() override { terminate(std::chrono::milliseconds(2000)); }
  std::uint32_t pid() const override { return pid_; }
  std::unique_ptr<ChildOutput> take_output() override { return std::move(output_); }
  bool terminate(std::chrono::milliseconds wait) override {
    if (ended_) return true;
    TerminateProcess(process_.get(), 1);
    const auto ms = std::clamp<long long>(wait.count(), 0, 0x7FFFFFFE);
    ended_ = WaitForSingleObject(process_.get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    return ended_;
  }

 private:
  DWORD pid_;
  Handle process_;
  std::unique_ptr<ChildOutput> output_;
  bool ended_ = false;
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

Result<std::unique_ptr<StreamingChild>> start_streaming_child(const std::string& program,
                                                              const std::vector<std::string>& args) {
  const auto exe = win32util::resolve_program(program);
  if (!exe) return fail(win32util::error_text(ERROR_FILE_NOT_FOUND));
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  Handle read_end, write_end;
  if (!CreatePipe(read_end.out(), write_end.out(), &sa, 0)) return fail(win32util::last_error_text());
  if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) return fail(win32util::last_error_text());
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!nul) return fail(win32util::last_error_text());

  win32util::ProcThreadAttributes attrs({nul.get(), write_end.get()});
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = write_end.get();
  si.StartupInfo.hStdError = nul.get();
  si.lpAttributeList = attrs.get();
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (attrs.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  auto line = win32util::command_line_buffer(*exe, args);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe->c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo,
                      &pi))
    return fail(win32util::last_error_text());
  CloseHandle(pi.hThread);
  // Our copy of the child's end must go, or the pipe never reports its end.
  write_end.reset();
  return std::unique_ptr<StreamingChild>(
      std::make_unique<Win32StreamingChild>(pi.dwProcessId, Handle(pi.hProcess), std::move(read_end)));
}

}  // namespace zov::platform
