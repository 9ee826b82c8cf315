// The program's data folder: %LOCALAPPDATA%\ZOV_AVODUZ, or
// C:\Windows\Temp\ZOV_AVODUZ when LOCALAPPDATA is unset or not valid Unicode.
// Settings, black box sessions, repair transcripts and updates live inside it.
#pragma once

#include <filesystem>

namespace zov::platform {

std::filesystem::path zov_data_dir();

}  // namespace zov::platform
