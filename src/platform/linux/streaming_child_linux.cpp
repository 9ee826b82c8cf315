// A streaming child on Linux: posix_spawn into a process group of its own,
// standard output through a close-on-exec pipe, standard error to /dev/null;
// ended with SIGKILL to the whole group and reaped through a pidfd wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/linux/os_error.hpp"
#include "platform/linux/spawn_group.hpp"
#include "platform/process.hpp"
#include "platform/streaming_child.hpp"


namespace zov::platform {
namespace {

using linux_detail::spawn_in_own_group;
using linux_impl::os_error_text;

class PipeOutput final : public ChildOutput {
 public:
  explicit PipeOutput(int fd) : fd_(fd) {}
  ~PipeOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::ptrdiff_t read(char* buf, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buf, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_;
};

class LinuxStreamingChild final : public StreamingChild {
 public:
  LinuxStreamingChild(pid_t pid, int out_fd) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u))) {
    output_ = std::make_unique<PipeOutput>(out_fd);
  }
  ~LinuxStreamingChild() override {
    if (!terminate(std::chrono::milliseconds(2000))) {
      // Not ended within the bound (a process stuck in the kernel): reap it
      // later instead of holding up whoever drops it.
      const pid_t pid = pid_;
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }
  std::unique_ptr<ChildOutput> take_output() override { return std::move(output_); }

  bool terminate(std::chrono::milliseconds wait) override {
    if (reaped_) return true;
    // Unreaped, the group id cannot have been given to anyone else.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped_ = true;
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
      } else {
        ::usleep(1000);
      }
    }
  }

 private:
  pid_t pid_;
  int pidfd_;
  bool reaped_ = false;
  std::unique_ptr<ChildOutput> output_;
};

}  // namespace

Result<std::unique_ptr<StreamingChild>> start_streaming_child(const std::string& program,
                                                              const std::vector<std::string>& args) {
  auto resolved = find_on_path(program);
  if (!resolved) return fail(os_error_text(ENOENT));
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error_text(errno));

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = spawn_in_own_group(*resolved, args, fa, pid);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    return fail(os_error_text(rc));
  }
  return std::unique_ptr<StreamingChild>(std::make_unique<LinuxStreamingChild>(pid, out_pipe[0]));
}

}  // namespace zov::platform
