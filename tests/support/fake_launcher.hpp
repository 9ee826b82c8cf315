// A process launcher that records what would have been started.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace zov::test {

class FakeLauncher final : public platform::ProcessLauncher {
 public:
  struct Launch {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Launch> launches;
  std::optional<std::string> fail_with;  // the next spawns fail with this text
  platform::StartError fail_kind = platform::StartError::Other;  // and a detached start of this kind
  int captured_exit = 0;                  // the exit code a captured run reports
  std::string captured_stdout;
  std::string captured_stderr;
  bool captured_timed_out = false;        // a captured run reports that it was killed at its time-out

  platform::StartStatus spawn_detached(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu_);
    launches.push_back({program, args});
    if (fail_with) return platform::StartFailure{fail_kind, *fail_with};
    return ok_status();
  }
  Result<platform::CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                             std::chrono::milliseconds) override {
    std::lock_guard lock(mu_);
    launches.push_back({program, args});
    if (fail_with) return zov::fail(*fail_with);
    if (captured_timed_out) return platform::CapturedRun{-1, captured_stdout, captured_stderr, true};
    return platform::CapturedRun{captured_exit, captured_stdout, captured_stderr};
  }

 private:
  std::mutex mu_;
};

}  // namespace zov::test
