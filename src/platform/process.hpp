// Starting other programs. Arguments are passed as separate arguments, never
// through a shell: a path or value from outside is data, not a command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

struct CapturedRun {
  int exit_code = -1;       // -1 after a time-out
  std::string stdout_text;  // raw bytes as the program wrote them (the last kCapturedOutputLimit)
  std::string stderr_text;
  // The program did not end in time and was killed; the output is what it
  // printed until then.
  bool timed_out = false;
};

// Of each stream a captured run keeps at most this many bytes, the last ones
// (a summary or an error stands at the end): a tool that prints without end
// cannot exhaust memory.
inline constexpr std::size_t kCapturedOutputLimit = 16u * 1024 * 1024;
// Once the program has ended, what is left in its pipes is read for this
// long, not until they close: something it started (an installer relaunching
// an application, a wrapper's helper) may hold them open for hours.
inline constexpr std::chrono::milliseconds kCapturedExitGrace{1000};

// Appends `block` to a captured stream; it may hold up to twice `limit`
// until trim_captured keeps its last `limit` bytes (an even number dropped,
// so UTF-16 text stays aligned).
void append_captured(std::string& sink, std::string_view block, std::size_t limit = kCapturedOutputLimit);
void trim_captured(std::string& sink, std::size_t limit = kCapturedOutputLimit);
// The one sentence for a captured run that was killed at its time-out.
std::string captured_timeout_text(std::string_view program, std::chrono::milliseconds timeout);

// Why a program could not be started, in the cases a caller tells apart
// (they are the shell's own: not found, access denied, out of memory).
enum class StartError { NotFound, AccessDenied, OutOfMemory, Other };

struct StartFailure {
  StartError kind = StartError::Other;
  std::string text;  // the system's description
};

// A start's outcome: success, or the system's description with its kind.
// Reads as a Status wherever only the sentence matters.
class [[nodiscard]] StartStatus {
 public:
  StartStatus(Unit) {}
  StartStatus(StartFailure f) : failure_(std::move(f)) {}
  // Any other failure is of no particular kind.
  StartStatus(Failure f) : failure_(StartFailure{StartError::Other, std::move(f.message)}) {}
  StartStatus(const Status& s) {
    if (!s) failure_ = StartFailure{StartError::Other, s.error()};
  }

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_->text; }
  StartError error_kind() const { return failure_->kind; }
  operator Status() const { return failure_ ? Status(fail(failure_->text)) : ok_status(); }

 private:
  std::optional<StartFailure> failure_;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` and does not wait; no zombie is left behind.
  // Fails with the system's description and its kind when it cannot be
  // started.
  virtual StartStatus spawn_detached(const std::string& program, const std::vector<std::string>& args) = 0;
  // Starts an elevation helper that asks the user and, when allowed, becomes
  // the program it was given (pkexec runs it in its own process), and waits
  // until it has: answers once the helper has turned into that program or
  // has ended, and fails with the system's "access denied" description when
  // the helper ended refusing (exit 126 or 127) or never answered within
  // kHelperAnswerBound (StartError::AccessDenied). Nothing is left to become
  // a zombie. The default starts it as spawn_detached does.
  virtual StartStatus spawn_through_helper(const std::string& helper, const std::vector<std::string>& args) {
    return spawn_detached(helper, args);
  }
  // Runs `program` without a console window, both pipes drained together.
  // Answers its exit code and output once it has ended (what is still in
  // the pipes read for kCapturedExitGrace at most); a program still running
  // after `timeout` is killed with what it started and answered with
  // timed_out and its output so far. Fails only when it cannot be started.
  virtual Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout) = 0;
};

// How long an elevation helper's prompt may stay unanswered before the
// request counts as declined.
inline constexpr std::chrono::milliseconds kHelperAnswerBound{std::chrono::minutes(5)};

ProcessLauncher& process_launcher();
// As set_registry_for_tests: answers the replacement that was in place.
ProcessLauncher* set_process_launcher_for_tests(ProcessLauncher* replacement);

// The full path of `program` found on PATH (or the path itself when it names
// an existing executable file), if any.
std::optional<std::string> find_on_path(const std::string& program);

}  // namespace zov::platform
