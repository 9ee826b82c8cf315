// Replace a file through a sibling temporary: write, fsync, rename, fsync the
// folder, so a power loss leaves the old content or the new, never a torn file.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "platform/durable_file.hpp"
#include "platform/linux/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

namespace zov::platform {
namespace {

using linux_detail::UniqueFd;

std::atomic<unsigned> g_counter{0};

Failure step_failed(const char* step, int err) {
  return fail(fmt::format("{}: {}", step, linux_impl::os_error_text(err)));
}

}  // namespace

Status write_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Unique per process and call, so concurrent writers never share a temporary.
  const auto tmp =
      dir / durable_temporary_name(target.filename().string(), static_cast<std::uint32_t>(::getpid()), g_counter++);

  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return step_failed("create temporary file", errno);
  // The temporary goes on every failed step below.
  auto abandon = [&](const char* step, int err) {
    fd.reset();
    ::unlink(tmp.c_str());
    return step_failed(step, err);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return abandon("fsync", errno);
  if (fd.close_now() != 0) return abandon("close", errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon("rename", errno);
  // The rename itself lives in the folder; without this it may not survive a crash.
  if (UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd) ::fsync(dfd.get());
  return ok_status();
}

}  // namespace zov::platform
