// A child program that the caller keeps as its own: started from an argument
// vector (never through a shell), its pid known, its end awaited and reaped.
// The tests and benchmarks use it to have real processes to list and kill.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

struct ChildExit {
  int exit_code = 0;  // when it exited by itself
  int signal = 0;     // the signal that ended it, 0 when none did
};

class ChildProcess {
 public:
  // Fails with the system's description when the program cannot be started.
  static Result<ChildProcess> start(const std::string& program, const std::vector<std::string>& args);
  // The same, with standard input read from `input_file`.
  static Result<ChildProcess> start_with_input(const std::string& program, const std::vector<std::string>& args,
                                               const std::filesystem::path& input_file);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped: none is left behind.
  ~ChildProcess();

  std::uint32_t pid() const { return pid_; }
  // Waits at most `timeout` for the end and reaps the child; none while it
  // still runs. Once reaped, the same exit is answered again.
  std::optional<ChildExit> wait_for(std::chrono::milliseconds timeout);
  // Sends SIGKILL (nothing once reaped).
  void kill();
  // Asks the program to end (SIGTERM). Windows has no such request for a
  // program without a window: there it is kill().
  void request_end();

 private:
  explicit ChildProcess(std::uint32_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void release();
  std::uint32_t pid_ = 0;
  int pidfd_ = -1;
  std::optional<ChildExit> exit_;
};

}  // namespace zov::platform
