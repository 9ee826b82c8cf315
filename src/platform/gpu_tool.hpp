// Where the GPU vendor's command-line tool may be installed, in search order.
#pragma once

#include <filesystem>
#include <vector>

namespace zov::platform {

// Windows: "C:\Windows\System32\nvidia-smi.exe", "C:\Program Files\NVIDIA
// Corporation\NVSMI\nvidia-smi.exe", then each folder of PATH joined with
// "nvidia-smi.exe". Elsewhere each PATH folder joined with "nvidia-smi".
// PATH is split by the system's rules; unset or not valid Unicode gives none,
// and an entry that is not a full path (".", "bin", "C:tools") is skipped.
std::vector<std::filesystem::path> nvidia_smi_candidates();

}  // namespace zov::platform
