#include <windows.h>

#include "platform/shared_read_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

Result<SharedReadFile> SharedReadFile::open(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win32util::last_error_text());
  return SharedReadFile(reinterpret_cast<std::intptr_t>(h));
}

Result<SharedReadFile> SharedReadFile::open_regular(const std::filesystem::path& path) {
  // The link itself is opened, not its target, and is then refused.
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win32util::last_error_text());
  SharedReadFile file(reinterpret_cast<std::intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(win32util::last_error_text());
  if (GetFileType(h) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return fail(win32util::error_text(ERROR_INVALID_FUNCTION));
  return file;
}

bool SharedReadFile::writer_lock_held() {
  OVERLAPPED at{};
  at.OffsetHigh = win32util::kWriterLockOffsetHigh;
  // A shared lock: two readers asking at once do not see each other.
  if (LockFileEx(as_handle(handle_), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    OVERLAPPED again{};
    again.OffsetHigh = win32util::kWriterLockOffsetHigh;
    UnlockFileEx(as_handle(handle_), 0, 1, 0, &again);
    return false;
  }
  const DWORD e = GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING;
}

// Closes the current handle before taking the other's, which is then set to kNone so it is not
// closed twice. The self-check keeps an object assigned to itself from closing its own handle.
SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

SharedReadFile::~SharedReadFile() { close(); }

void SharedReadFile::close() {
  if (handle_ != kNone) CloseHandle(as_handle(handle_));
  // Makes a second close harmless, including the one from the destructor.
  handle_ = kNone;
}

// Asks the system each time, so a growing file gives a fresh size.
std::optional<std::uint64_t> SharedReadFile::size() const {
  LARGE_INTEGER li{};
  if (!GetFileSizeEx(as_handle(handle_), &li) || li.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(li.QuadPart);
}

std::optional<fs::FileId> SharedReadFile::id() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(as_handle(handle_), &info)) return std::nullopt;
  return fs::FileId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool SharedReadFile::seek(std::uint64_t offset) {
  // A larger offset would turn negative in the signed 64-bit field. Seeking past the end is
  // allowed; a read there returns 0 bytes.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER li{};
  li.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(as_handle(handle_), li, nullptr, FILE_BEGIN) != 0;
}

Result<std::size_t> SharedReadFile::read(char* buf, std::size_t n) {
  // At most 1 GiB per call, so a larger request comes back short.
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(as_handle(handle_), buf, want, &got, nullptr)) return fail(win32util::last_error_text());
  return static_cast<std::size_t>(got);
}

}  // namespace zov::platform
