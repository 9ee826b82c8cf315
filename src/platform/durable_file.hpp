// Replacing a file so that a power loss leaves the old or the new content,
// never a torn one: write a sibling temporary file, flush it to the disk,
// move it over the target (Windows: MoveFileExW with REPLACE_EXISTING |
// WRITE_THROUGH; elsewhere rename and a sync of the folder).
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform {

// Fails with the system's description of the failing step.
Status write_file_durably(const std::filesystem::path& target, std::string_view bytes);

}  // namespace zov::platform
