// The registry on Linux. The Run keys are real: HKCU's Run values are the
// entries of the XDG autostart folder ($XDG_CONFIG_HOME/autostart), HKLM's
// those of /etc/xdg/autostart (read-only). Everything else is a typed store
// in "registry.json" in the data folder (%LOCALAPPDATA%\ZOV_AVODUZ), replaced
// atomically and written under an flock on "registry.lock" beside it, read
// afresh on every call so other processes' changes are seen at once.
//
// Keys every Windows machine has exist from the start (reg_set_string never
// creates one); HKLM is read-only to this per-user program (opening it for
// writing answers 5). HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion"
// answers ProductName (PRETTY_NAME of os-release) and CurrentBuildNumber
// (REG_SZ: the kernel release major × 10000 + minor × 100 + patch, each of
// the last two capped at 99, so "6.1.0-18-amd64" reads "60100").
// Key paths and value names compare ignoring ASCII case, as Windows does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"

namespace zov::platform {

struct LinuxRegistryPaths {
  std::filesystem::path store_file;            // <data folder>/registry.json
  std::filesystem::path user_autostart_dir;    // $XDG_CONFIG_HOME/autostart
  std::filesystem::path system_autostart_dir;  // /etc/xdg/autostart
  std::filesystem::path os_release_root;       // "/": etc/os-release, usr/lib/os-release
  std::filesystem::path proc_root;             // "/proc": sys/kernel/osrelease
};

// From the environment as it is now (LOCALAPPDATA and XDG_CONFIG_HOME honoured).
LinuxRegistryPaths default_linux_registry_paths();

class LinuxRegistry final : public Registry {
 public:
  // Paths resolved again on every open, so tests that change the environment
  // are followed.
  LinuxRegistry();
  explicit LinuxRegistry(LinuxRegistryPaths paths);

  std::uint32_t open_key(RegHive hive, std::u16string_view subkey, RegAccess access,
                         std::unique_ptr<RegistryKey>& out) override;

  // What an administrator (reg.exe, an installer) would do, ignoring HKLM's
  // protection: create a key with its parents, or store a value. Not for the
  // Run keys, whose values live in the autostart folders.
  std::uint32_t admin_create_key(RegHive hive, std::u16string_view subkey);
  std::uint32_t admin_set_value(RegHive hive, std::u16string_view subkey, std::u16string_view name, RegType type,
                                std::vector<std::uint8_t> data);

 private:
  LinuxRegistryPaths paths() const;
  std::optional<LinuxRegistryPaths> fixed_;
};

}  // namespace zov::platform
