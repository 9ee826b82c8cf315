// Session-style files on Linux: plain descriptors opened close-on-exec,
// fdatasync after each forced write, rename plus a sync of the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/os_error.hpp"
#include "platform/synced_file.hpp"

namespace zov::platform {

using linux_impl::os_error_text;

namespace {

void sync_folder_of(const std::filesystem::path& p) {
  // A bare name such as "a.txt" has no parent path; its folder is the current one.
  const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

Result<SyncedFile> SyncedFile::open(const std::filesystem::path& path, Mode mode, bool* name_taken) {
  int flags = O_WRONLY | O_CLOEXEC | O_CREAT;
  switch (mode) {
    case Mode::CreateNew: flags |= O_EXCL; break;
    case Mode::Truncate: flags |= O_TRUNC; break;
    case Mode::Append: flags |= O_APPEND; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved at once, since later calls may change errno.
    const int e = errno;
    // Written only when the open fails, so the caller must set its own starting value. Only
    // CreateNew asks for O_EXCL, which gives EEXIST for a name already there.
    if (name_taken) *name_taken = e == EEXIST;
    return fail(os_error_text(e));
  }
  // A new name lives in the folder: make it durable too.
  if (mode != Mode::Append) sync_folder_of(path);
  return SyncedFile(fd);
}

SyncedFile::SyncedFile(SyncedFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

SyncedFile& SyncedFile::operator=(SyncedFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

SyncedFile::~SyncedFile() { (void)close(); }

// Repeats until the whole text is handed over: if 4 of 10 bytes are taken, the next write starts
// at byte 4 with 6 left. On failure the bytes already written stay in the file.
Status SyncedFile::write_all(std::string_view bytes) {
  if (!is_open()) return fail(os_error_text(EBADF));
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // No progress is treated as an error, or the loop could spin forever.
    if (n == 0) return fail(os_error_text(EIO));
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status SyncedFile::sync() {
  if (!is_open()) return fail(os_error_text(EBADF));
  if (::fdatasync(static_cast<int>(handle_)) != 0) return fail(os_error_text(errno));
  return ok_status();
}

Status SyncedFile::close() {
  if (!is_open()) return ok_status();
  // The handle is cleared before the close, so a failed close is never tried again. Linux releases
  // the descriptor even on EINTR, and a second close could hit a reused number.
  const int fd = static_cast<int>(std::exchange(handle_, kClosed));
  if (::close(fd) != 0 && errno != EINTR) return fail(os_error_text(errno));
  return ok_status();
}

Status SyncedFile::lock_exclusive() {
  if (!is_open()) return fail(os_error_text(EBADF));
  int r;
  do {
    r = ::flock(static_cast<int>(handle_), LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return fail(os_error_text(errno));
  return ok_status();
}

// Syncs only the folder, not the content of `from`: write and sync that file before calling. Both
// paths must be on one file system, as rename cannot cross to another.
std::optional<ReplaceFailure> replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int e = errno;
    return ReplaceFailure{static_cast<std::uint32_t>(e), os_error_text(e)};
  }
  sync_folder_of(to);
  return std::nullopt;
}

}  // namespace zov::platform
