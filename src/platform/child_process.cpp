// Ownership of a child: moving hands the process over, the last owner
// releases it (each system's release() kills and reaps one still running).
#include "platform/child_process.hpp"

namespace zov::platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), exit_(other.exit_) {
  other.pid_ = 0;
  other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    exit_ = other.exit_;
    other.pid_ = 0;
    other.pidfd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

}  // namespace zov::platform
