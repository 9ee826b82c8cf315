// The file system on Linux through descriptors: folders are opened with
// O_NOFOLLOW and their children reached with fstatat, openat and unlinkat, so
// no link is followed into and no path is ever longer than one name. A path
// given whole that exceeds PATH_MAX is opened one component at a time.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <limits.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/fs.hpp"

namespace zov::platform::fs {
namespace {

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor opened elsewhere in the
// meantime.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it; from here on the caller must close it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    // Zero is a valid descriptor, so the test is for negative numbers, not for zero.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The code comes in by value, so a caller's errno is read before the text is built, which may
// itself change errno.
FsError error_of(int code) { return FsError{code, os_error_text(code)}; }

// An open folder. The static_casts from Dir& in LinuxFileSystem rely on each Dir handed to it
// having been made by its own `wrap`.
class LinuxDir final : public Dir {
 public:
  LinuxDir(UniqueFd fd, PathChain::Ptr path, dev_t dev) : fd_(std::move(fd)), path_(std::move(path)), dev_(dev) {}
  Path path() const override { return Path(path_->text()); }
  const PathChain::Ptr& chain() const { return path_; }
  int fd() const { return fd_.get(); }
  dev_t dev() const { return dev_; }

 private:
  UniqueFd fd_;
  PathChain::Ptr path_;
  // Device of the folder itself, taken once in `wrap`; children are compared with it to notice
  // mount points.
  dev_t dev_;
};

FileMeta meta_of(const struct stat& st, dev_t parent_dev, bool compare_dev) {
  FileMeta m;
  m.is_symlink = S_ISLNK(st.st_mode);
  m.is_dir = S_ISDIR(st.st_mode);
  // A folder on another device than its parent is a mount point and is marked like a link. With
  // `compare_dev` false the parent's device is unknown, and links alone are marked.
  m.is_reparse = m.is_symlink || (m.is_dir && compare_dev && st.st_dev != parent_dev);
  // Looks at the owner's write bit alone: 0444 is readonly, 0644 is not, whoever is asking.
  m.readonly = (st.st_mode & S_IWUSR) == 0;
  m.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  m.mtime = timeutil::instant_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  m.device = m.is_dir ? static_cast<std::uint64_t>(st.st_dev) : 0;
  // Device and inode together identify the object, since inode numbers repeat across file systems;
  // `remove_reached` depends on this pair.
  m.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return m;
}

// One component below an open folder, never through a link: openat2 with
// RESOLVE_NO_SYMLINKS where the kernel has it (5.6 and later), else
// O_PATH|O_NOFOLLOW and a check of what was opened. `want_dir`: the component
// is on the way and must be a folder.
int open_component(int at, const char* name, bool want_dir) {
  // Remembers across calls that openat2 is unavailable. Relaxed order is enough: a thread that
  // still sees the old value merely makes one more failing call and then falls back too.
  static std::atomic<bool> have_openat2{true};
  // O_PATH needs no read permission on the object itself, so folders that may be entered but not
  // listed can still be walked.
  const int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (want_dir ? O_DIRECTORY : 0);
  if (have_openat2.load(std::memory_order_relaxed)) {
    // Zeroed first because the kernel rejects values it does not expect in this structure.
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    if (!want_dir) how.resolve = RESOLVE_NO_MAGICLINKS;  // the object itself may be a link (O_NOFOLLOW keeps it one)
    const long fd = ::syscall(SYS_openat2, at, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) {  // EPERM: a seccomp filter that does not know it
      // With O_DIRECTORY and O_NOFOLLOW a link can come back as ENOTDIR instead of ELOOP. Both are
      // folded into ELOOP, the one value `reach` tests for.
      if (want_dir && (errno == ELOOP || errno == ENOTDIR)) errno = ELOOP;
      return -1;
    }
    have_openat2.store(false, std::memory_order_relaxed);
  }
  const int fd = ::openat(at, name, flags);
  if (fd < 0) {
    if (want_dir && (errno == ELOOP || errno == ENOTDIR)) errno = ELOOP;
    return -1;
  }
  return fd;
}

// The folder that holds the last component of `path`, and that component.
// Short paths use the working folder's descriptor and the path as it is.
struct Located {
  UniqueFd dir;  // empty: AT_FDCWD
  std::string name;
  int at() const { return dir ? dir.get() : AT_FDCWD; }
};

FsResult<Located> locate(const Path& path) {
  const std::string& s = path.native();
  if (s.empty()) return error_of(ENOENT);
  // PATH_MAX counts the closing null, so a path of exactly PATH_MAX bytes already takes the walk
  // below.
  if (s.size() < PATH_MAX) return Located{UniqueFd(), s};
  // Walk the components; intermediate links resolve as the kernel would.
  std::size_t pos = 0;
  // Stays empty for a relative path, so the first component is opened from the working folder.
  UniqueFd cur;
  if (s[0] == '/') {
    cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return error_of(errno);
    pos = 1;
  }
  for (;;) {
    while (pos < s.size() && s[pos] == '/') ++pos;
    std::size_t end = s.find('/', pos);
    if (end == std::string::npos) end = s.size();
    std::size_t next = end;
    while (next < s.size() && s[next] == '/') ++next;
    const std::string comp = s.substr(pos, end - pos);
    // Nothing but slashes follows, so this is the last component and is returned unopened;
    // trailing slashes are dropped. A path made of slashes alone leaves an empty component, which
    // becomes "." in "/".
    if (next >= s.size()) return Located{std::move(cur), comp.empty() ? std::string(".") : comp};
    const int fd = ::openat(cur ? cur.get() : AT_FDCWD, comp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return error_of(errno);
    // Closes the level above, so the depth of the path does not add to the descriptors held.
    cur.reset(fd);
    pos = next;
  }
}

class LinuxFileSystem final : public FileSystem {
 public:
  FsResult<FileMeta> stat(const Path& path, Follow follow) override {
    auto loc = locate(path);
    if (!loc) return loc.error();
    struct stat st;
    if (::fstatat(loc->at(), loc->name.c_str(), &st, follow == Follow::Yes ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
      return error_of(errno);
    // No parent folder is open here to compare devices with, so a mount point is not marked,
    // unlike in `stat_child`.
    return meta_of(st, 0, false);
  }

  FsResult<std::unique_ptr<Dir>> open_dir(const Path& path) override {
    auto loc = locate(path);
    if (!loc) return loc.error();
    // Opened for reading, not with O_PATH, because `list` reads entries through this descriptor.
    // O_NOFOLLOW covers the last component; a link there makes the open fail.
    const int fd = ::openat(loc->at(), loc->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_of(errno);
    return wrap(UniqueFd(fd), PathChain::start(path.native()));
  }

  FsResult<std::unique_ptr<Dir>> open_child(Dir& parent, const Path& name) override {
    auto& d = static_cast<LinuxDir&>(parent);
    const int fd = ::openat(d.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_of(errno);
    // For ".." the chain is shortened, so the path text names the real parent and does not grow a
    // "/.." at its end.
    return wrap(UniqueFd(fd), name == ".." ? PathChain::up(d.chain()) : PathChain::child(d.chain(), name.native()));
  }

  FsResult<std::vector<DirEntry>> list(Dir& dir) override {
    auto& d = static_cast<LinuxDir&>(dir);
    // closedir closes the descriptor its stream was given, so the stream gets a duplicate and the
    // folder stays open for later calls.
    const int dup_fd = ::fcntl(d.fd(), F_DUPFD_CLOEXEC, 0);
    if (dup_fd < 0) return error_of(errno);
    DIR* stream = ::fdopendir(dup_fd);
    if (!stream) {
      // Saved first, since close may overwrite errno.
      const int e = errno;
      ::close(dup_fd);
      return error_of(e);
    }
    // The duplicate shares the offset: start from the beginning every time.
    ::rewinddir(stream);
    std::vector<DirEntry> out;
    for (;;) {
      // readdir returns null both at the end and on failure; only an errno that was zero
      // beforehand tells them apart.
      errno = 0;
      const dirent* e = ::readdir(stream);
      if (!e) {
        const int err = errno;
        ::closedir(stream);
        if (err != 0) return error_of(err);
        return out;
      }
      const char* n = e->d_name;
      // Skips exactly "." and ".."; names such as ".x" or "..x" are kept.
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      DirEntry entry;
      entry.name = n;
      struct stat st;
      if (::fstatat(d.fd(), n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.meta = meta_of(st, d.dev(), true);
      } else {
        // One entry that cannot be examined, perhaps deleted since it was read, carries its own
        // error and does not end the listing.
        entry.error = error_of(errno);
      }
      out.push_back(std::move(entry));
    }
  }

  FsResult<FileMeta> stat_child(Dir& dir, const Path& name) override {
    auto& d = static_cast<LinuxDir&>(dir);
    struct stat st;
    if (::fstatat(d.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
    return meta_of(st, d.dev(), true);
  }

  FsStatus remove_child_file(Dir& dir, const Path& name) override {
    // Without AT_REMOVEDIR a folder is refused, and a link is removed itself, not its target.
    if (::unlinkat(static_cast<LinuxDir&>(dir).fd(), name.c_str(), 0) != 0) return error_of(errno);
    return Done{};
  }

  FsStatus remove_child_dir(Dir& dir, const Path& name) override {
    // The kernel removes an empty folder only, so the contents must be gone first.
    if (::unlinkat(static_cast<LinuxDir&>(dir).fd(), name.c_str(), AT_REMOVEDIR) != 0) return error_of(errno);
    return Done{};
  }

  FsStatus clear_readonly_child(Dir& dir, const Path& name) override {
    auto& d = static_cast<LinuxDir&>(dir);
    struct stat st;
    if (::fstatat(d.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
    // Links are left out because fchmodat with no flags would change the target instead.
    if (S_ISLNK(st.st_mode)) return Done{};
    // Write permission only: a folder that could not be read stays unread.
    const mode_t want = st.st_mode | S_IWUSR;
    // The mask drops the file type bits and keeps setuid, setgid and sticky. 0444 becomes 0644 and
    // goes on; 0644 already has the bit and returns without a call.
    if ((want & 07777) == (st.st_mode & 07777)) return Done{};
    if (::fchmodat(d.fd(), name.c_str(), want & 07777, 0) != 0) return error_of(errno);
    return Done{};
  }

  FsResult<Reached> reach(const Path& path) override {
    const std::string& s = path.native();
    // Later calls take C strings and would stop at an embedded null, acting on a shorter name than
    // the one given.
    if (s.find('\0') != std::string::npos) return error_of(EINVAL);
    std::string absolute = s;
    if (s.empty()) return error_of(ENOENT);
    if (s[0] != '/') {
      char* cwd = ::getcwd(nullptr, 0);
      if (!cwd) return error_of(errno);
      absolute = std::string(cwd) + "/" + s;
      ::free(cwd);
    }
    // The components as written; "." and empty ones name nothing.
    std::vector<std::string> parts;
    // "/a//b/./c" yields a, b, c. The last round sets `pos` to one past the size, which ends the
    // loop.
    for (std::size_t pos = 0; pos <= absolute.size();) {
      std::size_t end = absolute.find('/', pos);
      if (end == std::string::npos) end = absolute.size();
      std::string c = absolute.substr(pos, end - pos);
      if (!c.empty() && c != ".") parts.push_back(std::move(c));
      pos = end + 1;
    }
    // Walk them: `walked` holds the names of the folders actually entered.
    UniqueFd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return error_of(errno);
    std::vector<std::string> walked;
    std::size_t i = 0;
    for (; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      // Steps back through the open folder and drops its name, keeping `cur` and `walked` in step.
      // "/a/b/../c" enters a and b, returns to a, and stops at c.
      if (parts[i] == "..") {
        if (walked.empty()) continue;  // ".." of "/" is "/"
        const int fd = ::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return error_of(errno);
        cur.reset(fd);
        walked.pop_back();
        continue;
      }
      // Leaves `i` on the last name, unopened. A path ending in ".." runs the loop out instead,
      // and the test after it uses that difference.
      if (last) break;
      const int fd = open_component(cur.get(), parts[i].c_str(), true);
      if (fd < 0) return errno == ELOOP ? FsError{kLinkOnTheWay, os_error_text(ELOOP)} : error_of(errno);
      cur.reset(fd);
      walked.push_back(parts[i]);
    }
    std::string name;
    UniqueFd parent;
    if (i < parts.size()) {
      // The last component is a name in the folder reached.
      name = parts[i];
      parent = std::move(cur);
    } else {
      // The path ended at a folder entered (or stepped back to): name it in
      // its own parent, and make sure that name still leads to it.
      if (walked.empty()) return FsError{EINVAL, "no parent: " + s};
      struct stat here {};
      if (::fstat(cur.get(), &here) != 0) return error_of(errno);
      const int fd = ::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return error_of(errno);
      parent.reset(fd);
      name = walked.back();
      walked.pop_back();
      struct stat there {};
      if (::fstatat(parent.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
      // The folder may have been renamed or replaced during the walk; its name must still lead to
      // the same device and inode.
      if (there.st_dev != here.st_dev || there.st_ino != here.st_ino) return error_of(ESTALE);
    }
    // The parent as a listing folder (O_PATH descriptors cannot be read).
    const int dfd = ::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return error_of(errno);
    std::string parent_text = "/";
    for (std::size_t k = 0; k < walked.size(); ++k) parent_text += (k ? "/" : "") + walked[k];
    auto dir = wrap(UniqueFd(dfd), PathChain::start(parent_text));
    if (!dir) return dir.error();
    struct stat st {};
    if (::fstatat(static_cast<LinuxDir&>(*dir.value()).fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return error_of(errno);
    Reached r;
    // The identity stored here is what `remove_reached` later compares against.
    r.meta = meta_of(st, static_cast<LinuxDir&>(*dir.value()).dev(), true);
    r.parent = std::move(dir.value());
    r.name = name;
    // The root already ends in a slash, so joining the usual way would give "//name".
    r.final_path = Path(parent_text == "/" ? "/" + name : parent_text + "/" + name);
    return r;
  }

  FsStatus rename_child(Dir& from, const Path& name, Dir& to, const Path& new_name) override {
    const int a = static_cast<LinuxDir&>(from).fd();
    const int b = static_cast<LinuxDir&>(to).fd();
    // The kernel checks and renames in one step, failing with EEXIST if the new name is taken.
    if (::renameat2(a, name.c_str(), b, new_name.c_str(), RENAME_NOREPLACE) == 0) return Done{};
    if (errno != EINVAL && errno != ENOSYS) return error_of(errno);
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st {};
    if (::fstatat(b, new_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return error_of(EEXIST);
    if (::renameat(a, name.c_str(), b, new_name.c_str()) != 0) return error_of(errno);
    return Done{};
  }

  FsStatus remove_reached(Reached& r) override {
    auto& d = static_cast<LinuxDir&>(*r.parent);
    struct stat st {};
    if (::fstatat(d.fd(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
    // The name may lead to another object since `reach`; then nothing is removed and ESTALE is
    // returned.
    if (FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} != r.meta.id)
      return error_of(ESTALE);
    // unlinkat refuses a folder without AT_REMOVEDIR and anything else with it, so the type just
    // read picks the flag.
    const int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(d.fd(), r.name.c_str(), flags) != 0) return error_of(errno);
    return Done{};
  }

 private:
  // Takes the descriptor over at once, so it is closed even when fstat fails.
  static FsResult<std::unique_ptr<Dir>> wrap(UniqueFd fd, PathChain::Ptr path) {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return error_of(errno);
    return std::unique_ptr<Dir>(std::make_unique<LinuxDir>(std::move(fd), std::move(path), st.st_dev));
  }
};

// Keeps error texts in untranslated English whatever the user's locale. Made once and kept; it can
// be null if newlocale fails.
locale_t c_locale() {
  static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

FileSystem& default_file_system() {
  // Never deleted, so code running during process exit can still use it.
  static LinuxFileSystem* fs = new LinuxFileSystem();  // lives for the whole process
  return *fs;
}

PathSemantics host_path_semantics() { return PathSemantics::Posix; }

FsStatus set_last_write_time(const Path& path, timeutil::Instant t) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(t.seconds);
  times[1].tv_nsec = t.nanos;
  // A link gets the new time itself; its target is untouched.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
  return Done{};
}

// True when the owner is this user or root and neither group nor others may write: 0644 passes,
// 0664 does not. Reading by others does not matter. Links are followed, so the target is judged,
// and a failed stat counts as false.
bool is_private_file(const Path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string path_text(const Path& p) { return text::to_valid_utf8(p.native()); }

std::string os_error_text(int code) {
  const locale_t loc = c_locale();
  // Code 2 gives "No such file or directory (os error 2)"; without a locale the number still
  // appears after "Unknown error".
  const char* msg = loc ? ::strerror_l(code, loc) : nullptr;
  return fmt::format("{} (os error {})", msg ? msg : "Unknown error", code);
}

}  // namespace zov::platform::fs
