// Drive C: mapped onto a folder of the test's for one scope, on both systems:
// what a test reads from "C:\..." is its fixture, never the machine's own.
#pragma once

#include <filesystem>

#include "platform/env.hpp"

namespace zov::test {

class ScopedSystemDrive {
 public:
  explicit ScopedSystemDrive(const std::filesystem::path& root) { platform::set_system_drive_for_tests(root); }
  ~ScopedSystemDrive() { platform::set_system_drive_for_tests(std::nullopt); }
  ScopedSystemDrive(const ScopedSystemDrive&) = delete;
  ScopedSystemDrive& operator=(const ScopedSystemDrive&) = delete;
};

}  // namespace zov::test
