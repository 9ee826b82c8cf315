// Where the Linux system information reads the kernel's views from: the real
// /proc and /sys, or fake trees in tests.
#pragma once

#include <filesystem>

#include "platform/sysinfo.hpp"

namespace zov::platform {

struct SysRoots {
  std::filesystem::path proc = "/proc";
  std::filesystem::path sys = "/sys";
  std::filesystem::path mounts = "/proc/self/mounts";
};

// A handle reading from `roots` instead of the real trees.
SystemInfo system_info_over(SysRoots roots);

}  // namespace zov::platform
