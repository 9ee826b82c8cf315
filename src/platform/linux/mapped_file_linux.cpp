/*
 * Maps a regular file read-only and exposes it as a span of bytes. The mapping outlives the
 * descriptor, which is closed before open returns, and ends when the owning object is destroyed or
 * assigned over. Spans from bytes() point into the mapping and must not be used after that.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/os_error.hpp"
#include "platform/mapped_file.hpp"

namespace zov::platform {

struct MappedFile::Impl {
  void* base = nullptr;
  std::size_t size = 0;
  ~Impl() {
    if (base) ::munmap(base, size);
  }
};

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  // Non-blocking: a FIFO put in the file's place must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(linux_impl::os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(linux_impl::os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(linux_impl::os_error_text(EISDIR));
  }
  auto impl = std::make_unique<Impl>();
  impl->size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file succeeds without a mapping.
  if (impl->size > 0) {
    void* p = ::mmap(nullptr, impl->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd);
      return fail(linux_impl::os_error_text(err));
    }
    impl->base = p;
  }
  ::close(fd);
  return MappedFile(std::move(impl));
}

MappedFile::MappedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete and unique_ptr can delete it.
MappedFile::MappedFile(MappedFile&&) noexcept = default;
MappedFile& MappedFile::operator=(MappedFile&&) noexcept = default;
MappedFile::~MappedFile() = default;

std::span<const std::uint8_t> MappedFile::bytes() const {
  // A moved-from object has no impl_, an empty file no base.
  if (!impl_ || !impl_->base) return {};
  return {static_cast<const std::uint8_t*>(impl_->base), impl_->size};
}

}  // namespace zov::platform
