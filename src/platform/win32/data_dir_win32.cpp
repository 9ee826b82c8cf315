/*
 * Names the fallback data folder, a fixed subfolder of the Windows temp directory; nothing is
 * created here.
 */
#include "platform/data_dir.hpp"
#include "platform/env.hpp"

namespace zov::platform {

std::filesystem::path fallback_data_dir() { return windows_temp_dir() / "ZOV_AVODUZ"; }

}  // namespace zov::platform
