// Starting a program for the child-process facilities: argv built from the
// resolved path and the arguments, run with posix_spawn in a process group of
// its own (so a time-out or a stop also ends whatever it started), its signal
// mask empty and every signal at its default.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/child_environment.hpp"

namespace zov::platform::linux_detail {

inline std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts `path` with `args`; `actions` set up its standard handles. Answers
// 0 with the pid in `pid`, or the error number.
inline int spawn_in_own_group(const std::string& path, const std::vector<std::string>& args,
                              const posix_spawn_file_actions_t& actions, pid_t& pid) {
  auto argv = make_argv(path, args);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  ChildEnvironment env;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), env.get());
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace zov::platform::linux_detail
