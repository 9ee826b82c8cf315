#include "platform/env.hpp"
#include "platform/gpu_tool.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

std::vector<std::filesystem::path> nvidia_smi_candidates() {
  std::vector<std::filesystem::path> out = {
      std::filesystem::path(L"C:\\Windows\\System32\\nvidia-smi.exe"),
      std::filesystem::path(L"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe"),
  };
  const auto path = env_var("PATH");
  if (!path) return out;
  const std::wstring dirs = win32util::widen(*path);
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(L';', start);
    if (end == std::wstring::npos) end = dirs.size();
    std::wstring dir = dirs.substr(start, end - start);
    start = end + 1;
    std::erase(dir, L'"');
    // Only a full path ("C:\\...", "\\\\server\\share\\..."): ".", "tools" or
    // "C:tools" would name a folder of whatever the working folder is, from
    // which a planted nvidia-smi.exe could be run.
    const bool sep0 = !dir.empty() && (dir[0] == L'\\' || dir[0] == L'/');
    const bool letter = !dir.empty() && ((dir[0] >= L'A' && dir[0] <= L'Z') || (dir[0] >= L'a' && dir[0] <= L'z'));
    const bool drive = letter && dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/');
    const bool unc = sep0 && dir.size() >= 3 && (dir[1] == L'\\' || dir[1] == L'/');
    if (drive || unc) out.push_back(std::filesystem::path(dir) / L"nvidia-smi.exe");
  }
  return out;
}

}  // namespace zov::platform
