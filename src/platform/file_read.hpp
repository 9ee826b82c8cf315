// Reading a whole file into memory. Never throws: a path that cannot be
// opened, a folder, or a read error part way through all answer a failure.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace zov::platform {

Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace zov::platform
