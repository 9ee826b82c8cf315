// The places where volumes are mounted: on Linux every mount point of the
// process's mount table; on Windows the drive roots.
#pragma once

#include <filesystem>
#include <vector>

namespace zov::platform {

std::vector<std::filesystem::path> mount_points();

}  // namespace zov::platform
