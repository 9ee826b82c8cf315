/*
 * Starts an installer file detached from this process, after checking that it is a regular file
 * and adding owner read and execute permission if its execute bit is missing.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/installer.hpp"
#include "platform/linux/os_error.hpp"
#include "platform/process.hpp"

namespace zov::platform {

Status start_installer(const std::filesystem::path& installer) {
  const std::string path = installer.string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(linux_impl::os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(linux_impl::os_error_text(EACCES));
  // The other permission bits are kept: 0644 becomes 0744.
  if ((st.st_mode & S_IXUSR) == 0 && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0)
    return fail(linux_impl::os_error_text(errno));
  return process_launcher().spawn_detached(path, {});
}

}  // namespace zov::platform
