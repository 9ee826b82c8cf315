// The program's data folder: %LOCALAPPDATA%\ZOV_AVODUZ, or a fallback when
// LOCALAPPDATA is unset or not valid Unicode. Settings, the registry store,
// black box sessions, repair transcripts and updates live inside it.
#pragma once

#include <filesystem>

namespace zov::platform {

std::filesystem::path zov_data_dir();

// Windows: C:\Windows\Temp\ZOV_AVODUZ. Linux: a folder of this user's alone,
// "$TMPDIR/ZOV_AVODUZ-<uid>" (or under /tmp), created with mode 0700; when
// that name is taken by another user, a link or a file, a fresh private
// folder beside it instead, never a folder someone else can plant files in.
std::filesystem::path fallback_data_dir();

}  // namespace zov::platform
