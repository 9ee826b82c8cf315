/*
 * Opens a regular file for sequential reading as an object that owns the descriptor. Its identity,
 * device and inode, comes from the fstat at opening, so id() still describes the opened file if
 * the path is later replaced.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_file.hpp"

namespace zov::platform::fs {
namespace {

FsError err(int code) { return FsError{code, os_error_text(code)}; }

class LinuxReadFile final : public ReadFile {
 public:
  LinuxReadFile(int fd, const struct stat& st) : fd_(fd), id_{static_cast<std::uint64_t>(st.st_dev), st.st_ino} {}
  ~LinuxReadFile() override { ::close(fd_); }
  // 0 bytes means end of file; a count below `n` does not.
  FsResult<std::size_t> read(void* buf, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return err(errno);
    }
  }
  // With `back` 100 in a 1000-byte file the next read starts at 900; going back past the start
  // fails.
  FsStatus seek_from_end(std::uint64_t back) override {
    if (::lseek(fd_, -static_cast<off_t>(back), SEEK_END) < 0) return err(errno);
    return Done{};
  }
  FsResult<FileId> id() override { return id_; }

 private:
  int fd_;
  FileId id_;
};

}  // namespace

FsResult<std::unique_ptr<ReadFile>> open_read_shared(const Path& path) {
  // O_NONBLOCK: a FIFO put in place of the file does not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return err(e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // Non-blocking mode was wanted for the open only. Clearing it and the read-ahead advice are
  // optional, so their failures are ignored.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::unique_ptr<ReadFile>(new LinuxReadFile(fd, st));
}

}  // namespace zov::platform::fs
