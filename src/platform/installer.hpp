// Starting a downloaded installer: by its path alone, no arguments, not
// waited for; its handles are released at once.
#pragma once

#include <filesystem>

#include "common/result.hpp"

namespace zov::platform {

// Windows: ShellExecuteExW with the file's default verb, so that a setup
// program which asks for elevation gets the consent prompt (CreateProcessW
// refuses such a program with error 740). Linux: the file is made executable
// for its owner and started directly from an argument vector, never through
// a shell. Fails with the system's description (a declined consent prompt
// included).
Status start_installer(const std::filesystem::path& installer);

}  // namespace zov::platform
