// ShellExecuteW and the file manager. Neither waits for what it starts.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace zov::platform {

// ShellExecuteW(no owner, verb or none when empty, file, params or none when
// empty, no folder, SW_SHOWNORMAL). Answers its result code: above 32 is
// success. Elsewhere "open" goes through the desktop's opener and "runas"
// through an elevation prompt, mapped onto the same codes.
long shell_execute(const std::string& verb, const std::string& file, const std::string& params);

// Shows `path` in the file manager: a file selected in its folder when
// `select_file`, else the folder itself. Fails with the system's description
// when the file manager cannot be started.
Status show_in_file_manager(const std::filesystem::path& path, bool select_file);

}  // namespace zov::platform
