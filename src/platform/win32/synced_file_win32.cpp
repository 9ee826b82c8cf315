// Session-style files on Windows: opened with read, write and delete sharing
// and not inheritable, forced to the disk with FlushFileBuffers, replaced
// with MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH).
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/synced_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

namespace {

// Delete sharing lets other handles rename or delete the file while this one is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

Result<SyncedFile> SyncedFile::open(const std::filesystem::path& path, Mode mode, bool* name_taken) {
  DWORD disposition = CREATE_NEW;
  DWORD access = GENERIC_WRITE;
  switch (mode) {
    case Mode::CreateNew: disposition = CREATE_NEW; break;
    case Mode::Truncate: disposition = CREATE_ALWAYS; break;
    case Mode::Append:
      disposition = OPEN_ALWAYS;
      // Read access too: the writer's lock (LockFileEx) needs it.
      access = FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE;
      break;
  }
  // A null security descriptor and no inheritance: children never get it.
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (name_taken) *name_taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    return fail(win32util::error_text(e));
  }
  return SyncedFile(reinterpret_cast<std::intptr_t>(h));
}

// The source is left at kClosed, so its destructor has nothing to close and the handle keeps a
// single owner.
SyncedFile::SyncedFile(SyncedFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

SyncedFile& SyncedFile::operator=(SyncedFile&& other) noexcept {
  // Without this test a self-move would close the very handle it is meant to keep.
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

SyncedFile::~SyncedFile() { (void)close(); }

Status SyncedFile::write_all(std::string_view bytes) {
  if (!is_open()) return fail(win32util::error_text(ERROR_INVALID_HANDLE));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in a DWORD, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1 and 0.5
    // GiB. A short write just resumes from `done`.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data() + done, chunk, &written, nullptr))
      return fail(win32util::last_error_text());
    // A success that wrote nothing would otherwise loop forever.
    if (written == 0) return fail(win32util::error_text(ERROR_WRITE_FAULT));
    done += written;
  }
  return ok_status();
}

Status SyncedFile::sync() {
  if (!is_open()) return fail(win32util::error_text(ERROR_INVALID_HANDLE));
  if (!FlushFileBuffers(as_handle(handle_))) return fail(win32util::last_error_text());
  return ok_status();
}

Status SyncedFile::close() {
  if (!is_open()) return ok_status();
  // Marked closed before CloseHandle runs, so even a failed close is not tried again and a later
  // call returns ok.
  HANDLE h = as_handle(std::exchange(handle_, kClosed));
  if (!CloseHandle(h)) return fail(win32util::last_error_text());
  return ok_status();
}

Status SyncedFile::lock_exclusive() {
  if (!is_open()) return fail(win32util::error_text(ERROR_INVALID_HANDLE));
  OVERLAPPED at{};
  at.OffsetHigh = win32util::kWriterLockOffsetHigh;
  if (!LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return fail(win32util::last_error_text());
  return ok_status();
}

std::optional<ReplaceFailure> replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  // MOVEFILE_COPY_ALLOWED is absent, so a move to another volume fails instead of becoming a copy.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    return ReplaceFailure{static_cast<std::uint32_t>(e), win32util::error_text(e)};
  }
  return std::nullopt;
}

}  // namespace zov::platform
