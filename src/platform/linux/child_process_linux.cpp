/*
 * Starts a child with posix_spawn and follows it by its pid and, where the kernel grants one, a
 * pidfd that can be polled. wait_for is where an exit is reaped and stored in exit_; from then on
 * kill, request_end and release send no signal, because the pid may belong to another process.
 * release kills and reaps a child that has no recorded exit, then closes the pidfd.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_process.hpp"
#include "platform/linux/child_environment.hpp"

extern char** environ;

namespace zov::platform {

namespace {
// A negative result (a kernel without the call, for instance) is not an error for the caller:
// wait_for then checks at short intervals instead.
int pidfd_open_of(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
  return start_with_input(program, args, {});
}

Result<ChildProcess> ChildProcess::start_with_input(const std::string& program, const std::vector<std::string>& args,
                                                    const std::filesystem::path& input_file) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child inherits the blocked signals of the spawning thread. The empty mask undoes that, since
  // a blocked SIGTERM would leave request_end without effect.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!input_file.empty()) posix_spawn_file_actions_addopen(&fa, 0, input_file.c_str(), O_RDONLY, 0);
  pid_t pid = 0;
  linux_detail::ChildEnvironment env;
  int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), env.get());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return fail(std::strerror(rc));
  int pidfd = pidfd_open_of(pid);
  return ChildProcess(static_cast<std::uint32_t>(pid), pidfd);
}

void ChildProcess::release() {
  if (pid_ != 0 && !exit_) {
    kill();
    int status = 0;
    // Retried when a signal interrupts it, otherwise the killed child would stay behind as a
    // zombie.
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = 0;
}

void ChildProcess::kill() {
  if (pid_ == 0 || exit_) return;
  // Unreaped, the pid cannot have been given to anyone else.
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

void ChildProcess::request_end() {
  if (pid_ == 0 || exit_) return;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

std::optional<ChildExit> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (exit_ || pid_ == 0) return exit_;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a zero timeout still notices a child that has already ended.
    pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == static_cast<pid_t>(pid_)) {
      ChildExit e;
      if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
      exit_ = e;
      return exit_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    // A pidfd becomes readable when the process ends. The result of poll is ignored because the
    // next waitpid decides, whatever caused the wake-up.
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      ::usleep(1000);
    }
  }
}

}  // namespace zov::platform
