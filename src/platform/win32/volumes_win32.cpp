/*
 * Lists the root of each logical drive, such as C:\, from one block of NUL-separated strings; a
 * failed call gives an empty list.
 */
#include <windows.h>

#include <string>

#include "platform/volumes.hpp"

namespace zov::platform {

std::vector<std::filesystem::path> mount_points() {
  std::vector<std::filesystem::path> out;
  wchar_t buf[512];
  const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buf)), buf);
  if (n == 0 || n > std::size(buf)) return out;
  for (const wchar_t* p = buf; *p; p += wcslen(p) + 1) out.emplace_back(std::wstring(p));
  return out;
}

}  // namespace zov::platform
