// Durable replace on Windows: the new content goes to a sibling file, is
// flushed to the disk, then moved over the target in one step that itself is
// written through, so a power loss leaves the old or the new file.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/durable_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

using win32util::Handle;

Status write_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path tmp =
      target.parent_path() / win32util::widen(durable_temporary_name(win32util::narrow(target.filename().native()),
                                                                     GetCurrentProcessId(), counter.fetch_add(1)));

  Handle file(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail(win32util::last_error_text());

  auto abandon = [&](DWORD code) {
    file.reset();
    DeleteFileW(tmp.c_str());
    return fail(win32util::error_text(code));
  };

  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) return abandon(GetLastError());
    if (written == 0) return abandon(ERROR_WRITE_FAULT);
    done += written;
  }
  if (!FlushFileBuffers(file.get())) return abandon(GetLastError());
  file.reset();

  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(tmp.c_str());
    return fail(win32util::error_text(code));
  }
  return ok_status();
}

}  // namespace zov::platform
