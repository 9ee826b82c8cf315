// Environment and paths as the Windows program sees them. On Windows the
// variables are read as they are; elsewhere LOCALAPPDATA, APPDATA,
// USERPROFILE, TEMP and TMP fall back to their XDG counterparts, and drive
// paths ("C:\\...") map onto the folder named by ZOV_SYSTEM_DRIVE (default "/").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform {

// The variable's value; none when unset or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// The variable exactly as the process environment holds it, without the
// fallbacks of env_var; none when unset or not valid Unicode.
std::optional<std::string> process_env_var(std::string_view name);

// The running executable's full path.
Result<std::filesystem::path> current_exe();

// "C:\\Windows\\Temp" on Windows; its host counterpart elsewhere.
std::filesystem::path windows_temp_dir();

// A Windows drive path as a host path: on Windows unchanged; elsewhere the
// drive letter "C:" becomes ZOV_SYSTEM_DRIVE and backslashes become slashes.
std::filesystem::path map_windows_path(std::string_view windows_path);

// Tests point drive C: at a folder of their own, on Windows too (where the
// mapping is otherwise the identity), so that what they read is a fixture
// and never the machine's own crash dumps or logs; none restores the
// system's mapping.
void set_system_drive_for_tests(std::optional<std::filesystem::path> root);
std::optional<std::filesystem::path> system_drive_for_tests();

// A path as text, each unrepresentable character replaced by U+FFFD.
std::string path_to_text(const std::filesystem::path& p);

}  // namespace zov::platform
