// Starting other programs. Arguments are passed as separate arguments, never
// through a shell: a path or value from outside is data, not a command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

struct CapturedRun {
  int exit_code = -1;
  std::string stdout_text;  // raw bytes as the program wrote them
  std::string stderr_text;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` and does not wait; no zombie is left behind.
  // Fails with the system's description when it cannot be started.
  virtual Status spawn_detached(const std::string& program, const std::vector<std::string>& args) = 0;
  // Runs `program` without a console window, both pipes drained together,
  // waiting at most `timeout` (then the program is killed and the run fails).
  virtual Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout) = 0;
};

ProcessLauncher& process_launcher();
// As set_registry_for_tests: answers the replacement that was in place.
ProcessLauncher* set_process_launcher_for_tests(ProcessLauncher* replacement);

// The full path of `program` found on PATH (or the path itself when it names
// an existing executable file), if any.
std::optional<std::string> find_on_path(const std::string& program);

}  // namespace zov::platform
