// Programs started with an argument vector, never through a shell.
// spawn_detached double-forks so the started program is re-parented and
// never becomes our zombie; run_captured drains both pipes with poll, watches
// the program's end through a pidfd, and kills the whole process group when
// the time is up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "platform/default_impls.hpp"
#include "platform/linux/os_error.hpp"
#include "platform/linux/proc_text.hpp"
#include "platform/linux/child_environment.hpp"
#include "platform/linux/spawn_group.hpp"
#include "platform/linux/unique_fd.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace zov::platform {
namespace {

using linux_impl::os_error_text;
using linux_detail::make_argv;
using linux_detail::spawn_in_own_group;
using linux_detail::UniqueFd;

// access alone would accept a folder too, where the execute bit means search, so the type is
// checked as well. stat follows links, so a link to a program counts.
bool is_executable_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// What the child needs reset: the parent may block or catch signals for its
// own quit path, and a started program must not inherit that.
void reset_signals_in_child() {
  // exec itself resets caught signals, but a blocked mask and ignored signals would pass into the
  // new program, so both are set back here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    // The kernel lets nobody change the handling of these two.
    if (s == SIGKILL || s == SIGSTOP) continue;
    sigaction(s, &dfl, nullptr);
  }
}

// A failed start by its errno, of the kind the shell's codes tell apart.
StartFailure start_failure(int err) {
  StartError kind = StartError::Other;
  if (err == ENOENT || err == ENOTDIR) kind = StartError::NotFound;
  else if (err == EACCES || err == EPERM) kind = StartError::AccessDenied;
  else if (err == ENOMEM) kind = StartError::OutOfMemory;
  return StartFailure{kind, os_error_text(err)};
}

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  StartStatus spawn_detached(const std::string& program, const std::vector<std::string>& args) override {
    auto resolved = find_on_path(program);
    if (!resolved) return start_failure(ENOENT);
    auto argv = make_argv(*resolved, args);
    const std::string& path = *resolved;

    UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devnull) return start_failure(errno);
    int err_fds[2];
    if (::pipe2(err_fds, O_CLOEXEC) != 0) return start_failure(errno);
    UniqueFd err_read(err_fds[0]), err_write(err_fds[1]);
    const int devnull_fd = devnull.get(), err_write_fd = err_write.get();
    linux_detail::ChildEnvironment env;
    char** const child_env = env.get();

    pid_t middle = ::fork();
    if (middle < 0) return start_failure(errno);
    if (middle == 0) {
      // Only async-signal-safe calls from here on.
      ::setsid();
      pid_t child = ::fork();
      if (child != 0) ::_exit(child < 0 ? 1 : 0);
      reset_signals_in_child();
      ::dup2(devnull_fd, 0);
      ::dup2(devnull_fd, 1);
      ::dup2(devnull_fd, 2);
      ::execve(path.c_str(), argv.data(), child_env);
      int e = errno;
      ssize_t ignored = ::write(err_write_fd, &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    }
    err_write.reset();
    devnull.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // EOF means the exec succeeded (the close-on-exec end went away).
    int child_errno = 0;
    ssize_t n;
    do {
      n = ::read(err_read.get(), &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    err_read.reset();
    if (n == static_cast<ssize_t>(sizeof child_errno)) return start_failure(child_errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return start_failure(EAGAIN);
    return ok_status();
  }

  StartStatus spawn_through_helper(const std::string& helper, const std::vector<std::string>& args) override {
    auto resolved = find_on_path(helper);
    if (!resolved) return start_failure(ENOENT);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto argv = make_argv(*resolved, args);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A session of its own, as a detached start has: the console outlives us.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    linux_detail::ChildEnvironment env;
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, resolved->c_str(), &fa, &attr, argv.data(), env.get());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return start_failure(rc);

    // posix_spawn answers after the exec, so the process already runs the
    // helper; its name changes once the helper has become the program.
    const std::string helper_name = std::filesystem::path(*resolved).filename().string().substr(0, 15);
    const std::string comm_path = "/proc/" + std::to_string(pid) + "/comm";
    auto reap_later = [pid] {
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    };
    const auto until = std::chrono::steady_clock::now() + kHelperAnswerBound;
    for (;;) {
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(pid, &status, WNOHANG);
      } while (r < 0 && errno == EINTR);
      if (r == pid) {
        const bool refused = WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
        if (refused) return start_failure(EACCES);
        return ok_status();  // the program ran and has already ended
      }
      std::string comm;
      const auto name = linux_detail::read_text_file(comm_path, 64);
      const bool readable = name && !name->empty();
      if (readable) comm = name->substr(0, name->find('\n'));
      // A name that cannot be read is no helper we can still see waiting:
      // never taken for a refusal, so a started console is never ended.
      if (!readable || comm != helper_name) {
        reap_later();
        return ok_status();
      }
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid, SIGKILL);
        reap_later();
        return start_failure(EACCES);
      }
      ::usleep(20000);
    }
  }

  Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout) override {
    auto resolved = find_on_path(program);
    if (!resolved) return fail(os_error_text(ENOENT));

    int out_fds[2], err_fds[2];
    if (::pipe2(out_fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    UniqueFd out_read(out_fds[0]), out_write(out_fds[1]);
    if (::pipe2(err_fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    UniqueFd err_read(err_fds[0]), err_write(err_fds[1]);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&fa, err_write.get(), 2);
    // Its own process group, so a time-out also ends what the program started.
    pid_t pid = 0;
    const int rc = spawn_in_own_group(*resolved, args, fa, pid);
    posix_spawn_file_actions_destroy(&fa);
    out_write.reset();
    err_write.reset();
    if (rc != 0) return fail(os_error_text(rc));

    CapturedRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The program's end is watched as well as its pipes: once it has ended,
    // what is left in them is read for a short grace only, since something
    // it started may hold them open for as long as it runs.
    UniqueFd exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    UniqueFd* owners[2] = {&out_read, &err_read};
    pollfd fds[3] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}, {exit_watch.get(), POLLIN, 0}};
    std::string* sinks[2] = {&run.stdout_text, &run.stderr_text};
    int open_count = 2;
    bool exited = false;
    int status = 0;
    std::chrono::steady_clock::time_point grace_end{};
    auto reap_if_ended = [&](bool block) {
      if (exited) return;
      pid_t r;
      do {
        r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
      } while (r < 0 && errno == EINTR);
      if (r == pid) {
        exited = true;
        grace_end = std::chrono::steady_clock::now() + kCapturedExitGrace;
        if (exit_watch) {
          exit_watch.reset();
          fds[2].fd = -1;
        }
      }
    };
    char buf[65536];
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (exited && (open_count == 0 || now >= grace_end)) break;
      if (!exited && now >= deadline) {
        run.timed_out = true;
        break;
      }
      const auto until = exited ? grace_end : deadline;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      // Without an exit watch the end is looked for between short polls.
      left = std::min<long long>(left, exit_watch || exited ? 1000 : 20);
      int pr = ::poll(fds, 3, static_cast<int>(left));
      if (pr < 0) {
        if (errno == EINTR) continue;
        // The pipes cannot be watched any more: wait for the end alone.
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          append_captured(*sinks[i], std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          owners[i]->reset();
          fds[i].fd = -1;
          --open_count;
        }
      }
      if (fds[2].fd >= 0 && fds[2].revents != 0) reap_if_ended(true);
      else if (!exit_watch) reap_if_ended(false);
    }
    out_read.reset();
    err_read.reset();
    if (run.timed_out) {
      ::kill(-pid, SIGKILL);
      reap_if_ended(true);
      trim_captured(run.stdout_text);
      trim_captured(run.stderr_text);
      run.exit_code = -1;
      return run;
    }
    if (!exited) {
      // Only when poll itself failed: the end is still bounded by the time-out.
      while (!exited && std::chrono::steady_clock::now() < deadline) {
        reap_if_ended(false);
        if (!exited) ::usleep(20000);
      }
      if (!exited) {
        ::kill(-pid, SIGKILL);
        reap_if_ended(true);
        run.timed_out = true;
        run.exit_code = -1;
        return run;
      }
    }
    trim_captured(run.stdout_text);
    trim_captured(run.stderr_text);
    if (WIFEXITED(status))
      run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      run.exit_code = 128 + WTERMSIG(status);
    return run;
  }
};

}  // namespace

ProcessLauncher& default_process_launcher() {
  static LinuxProcessLauncher launcher;
  return launcher;
}

// A name with a slash is taken as a path and PATH is not consulted. Otherwise the first executable
// match wins: with PATH=/usr/local/bin:/usr/bin, "tar" is tried as /usr/local/bin/tar, then
// /usr/bin/tar.
std::optional<std::string> find_on_path(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return program;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry would mean the working folder: never search it.
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate(dir);
      if (!candidate.ends_with('/')) candidate.push_back('/');
      candidate += program;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace zov::platform
