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

// Tests: how many per-process files all handles together may keep open
// (negative: back to the default, derived from the descriptor limit), and how
// many they keep open now.
void set_held_file_budget_for_tests(long budget);
long held_files_in_use_for_tests();
// Tests: how many times a handle has listed the whole of /proc.
long full_pid_listings_for_tests();
// Tests: how many descriptors the table was grown to hold at start-up (0:
// not grown).
long reserved_descriptors_for_tests();

}  // namespace zov::platform
