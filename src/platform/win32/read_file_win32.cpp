/*
 * Opens an existing file for reading while others may still read, write, rename or delete it, and
 * wraps the handle in an object that closes it. Directories and links are refused before that
 * object exists. Reads and end-relative seeks share the handle's one file position, and failures
 * carry the Windows error code with its text.
 */
#include <windows.h>

#include "platform/read_file.hpp"

namespace zov::platform::fs {
namespace {

FsError err(DWORD code) { return FsError{static_cast<int>(code), os_error_text(static_cast<int>(code))}; }

class WinReadFile final : public ReadFile {
 public:
  explicit WinReadFile(HANDLE h) : h_(h) {}
  ~WinReadFile() override { CloseHandle(h_); }
  FsResult<std::size_t> read(void* buf, std::size_t n) override {
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. Callers must loop on
    // short reads; 0 bytes for a non-zero request means the end of the file.
    const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    if (!::ReadFile(h_, buf, want, &got, nullptr)) return err(GetLastError());
    return static_cast<std::size_t>(got);
  }
  FsStatus seek_from_end(std::uint64_t back) override {
    LARGE_INTEGER d;
    // Distance is negative from the end: back = 100 moves to 100 bytes before it, and 0 to the end
    // itself. Going back further than the file is long fails.
    d.QuadPart = -static_cast<LONGLONG>(back);
    if (!SetFilePointerEx(h_, d, nullptr, FILE_END)) return err(GetLastError());
    return Done{};
  }
  FsResult<FileId> id() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h_, &info)) return err(GetLastError());
    // Joins the two index halves; the cast must come before the shift. High 1 and low 5 give
    // 4294967301. The index identifies a file only together with the volume serial number.
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

 private:
  HANDLE h_;
};

}  // namespace

FsResult<std::unique_ptr<ReadFile>> open_read_shared(const Path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened itself and refused below.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    // Saved first, because CloseHandle may overwrite the thread's last error.
    const DWORD e = GetLastError();
    CloseHandle(h);
    return err(e);
  }
  // Checked on the open handle, not the path, so the file cannot be swapped between check and use.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(h);
    return err(ERROR_ACCESS_DENIED);
  }
  return std::unique_ptr<ReadFile>(new WinReadFile(h));
}

}  // namespace zov::platform::fs
