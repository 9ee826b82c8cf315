// The freedesktop trash of the user's data folder: the entries of files/ and
// their descriptions in info/ are removed (links as links, never followed);
// a trash folder that is itself a link is left alone, so emptying can never
// reach outside the trash.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/recycle_bin.hpp"

namespace zov::platform {
namespace {

namespace sfs = std::filesystem;

std::optional<sfs::path> trash_dir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return sfs::path(data) / "Trash";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return sfs::path(home) / ".local/share/Trash";
  return std::nullopt;
}

bool is_real_dir(const sfs::path& p) {
  std::error_code ec;
  return sfs::symlink_status(p, ec).type() == sfs::file_type::directory;
}

std::uint32_t hresult_for(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system)
    return kHrAccessDenied;
  return kHrFail;
}

}  // namespace

std::uint32_t empty_recycle_bin() {
  const auto trash = trash_dir();
  if (!trash || !is_real_dir(*trash)) return kHrUnexpected;
  bool removed_any = false;
  std::uint32_t first_failure = kHrOk;
  auto note_failure = [&](const std::error_code& ec) {
    if (first_failure == kHrOk) first_failure = hresult_for(ec);
  };
  for (const char* part : {"files", "info", "expunged"}) {
    const sfs::path dir = *trash / part;
    if (!is_real_dir(dir)) continue;
    std::error_code ec;
    sfs::directory_iterator it(dir, ec), end;
    if (ec) {
      note_failure(ec);
      continue;
    }
    for (; it != end; it.increment(ec)) {
      std::error_code rm;
      sfs::remove_all(it->path(), rm);
      if (rm)
        note_failure(rm);
      else
        removed_any = true;
    }
    if (ec) note_failure(ec);
  }
  // The size cache describes files/; it goes with them.
  std::error_code ec;
  sfs::remove(*trash / "directorysizes", ec);
  if (first_failure != kHrOk) return first_failure;
  return removed_any ? kHrOk : kHrUnexpected;
}

}  // namespace zov::platform

// The freedesktop trash (Trash 1.0). An item goes to the home
// trash ($XDG_DATA_HOME/Trash) when it lives on the same volume; otherwise to
// its volume's $topdir/.Trash/$uid (when .Trash is a sticky folder and no
// link) or $topdir/.Trash-$uid. The info file is created exclusively first,
// then the item is renamed into files/; a failed rename removes the info file
// again. Nothing is ever copied or deleted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/time_util.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/linux/os_error.hpp"
#include "platform/recycle_bin.hpp"

namespace zov::platform {
namespace {

using std::filesystem::path;

Failure failure(const std::string& what, int err) {
  return fail(fmt::format("{}: {}", what, linux_impl::os_error_text(err)));
}

// Makes a folder (mode 0700) unless it is there; a link in its place is refused.
bool ensure_dir(const path& p) {
  if (::mkdir(p.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool ensure_trash(const path& trash) {
  return ensure_dir(trash) && ensure_dir(trash / "files") && ensure_dir(trash / "info");
}

std::string percent_encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (keep)
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

path home_trash() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return path(xdg) / "Trash";
  const char* home = std::getenv("HOME");
  return path(home && *home ? home : "/") / ".local/share/Trash";
}

// The top folder of the volume that holds `p` (its mount point).
path volume_top(const path& p, dev_t dev) {
  path cur = p.parent_path();
  for (;;) {
    const path up = cur.parent_path();
    if (up == cur) return cur;
    struct stat st {};
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) return cur;
    cur = up;
  }
}

// The trash of another volume, with the prefix Path= is relative to.
struct Target {
  path trash;
  path base;  // empty: Path= is absolute
};

// A trash folder this user owns: one that anybody else made in the shared
// .Trash (or as .Trash-$uid) would hand them what is deleted.
bool own_trash(const path& trash) {
  if (!ensure_trash(trash)) return false;
  struct stat o {};
  return ::lstat(trash.c_str(), &o) == 0 && o.st_uid == ::getuid();
}

std::optional<Target> volume_trash(const path& top) {
  const std::string uid = std::to_string(::getuid());
  const path shared = top / ".Trash";
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const path mine = shared / uid;
    if (own_trash(mine)) return Target{mine, top};
  }
  const path own = top / (".Trash-" + uid);
  if (own_trash(own)) return Target{own, top};
  return std::nullopt;
}

// Local time: the trash info files of desktop file managers carry it so.
std::string deletion_date() { return timeutil::format_local(clock().now(), "%Y-%m-%dT%H:%M:%S"); }

// Creates the info file exclusively, then has `move` put the item at
// files/NAME; a failed move takes the info file back.
template <class Move>
Status move_into(const path& item, const Target& t, Move&& move) {
  const std::string shown = t.base.empty() ? item.string() : item.lexically_relative(t.base).string();
  const std::string body = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", percent_encode(shown), deletion_date());
  const std::string base = item.filename().string();
  for (unsigned n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : fmt::format("{}.{}", base, n);
    const path info = t.trash / "info" / (name + ".trashinfo");
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return failure("휴지통 정보 파일을 만들 수 없습니다", errno);
    }
    const ssize_t wrote = ::write(fd, body.data(), body.size());
    const int werr = errno;
    ::close(fd);
    if (wrote != static_cast<ssize_t>(body.size())) {
      ::unlink(info.c_str());
      return failure("휴지통 정보 파일을 쓸 수 없습니다", wrote < 0 ? werr : ENOSPC);
    }
    const int e = move(t.trash / "files", name);
    if (e == 0) return ok_status();
    ::unlink(info.c_str());
    if (e == EEXIST) continue;  // a name left behind without its info file
    return failure("휴지통으로 옮길 수 없습니다", e);
  }
  return fail("휴지통에 빈 이름이 없습니다");
}

Status move_into(const path& item, const Target& t) {
  return move_into(item, t, [&](const path& files, const std::string& name) {
    const path dest = files / name;
    struct stat st {};
    if (::lstat(dest.c_str(), &st) == 0) return EEXIST;
    return ::rename(item.c_str(), dest.c_str()) == 0 ? 0 : errno;
  });
}

// The trash an item of volume `dev` at `item` goes to, or the reason none can.
Result<Target> choose_trash(const path& item, dev_t dev) {
  const path home = home_trash();
  struct stat hs {};
  std::error_code mk;
  std::filesystem::create_directories(home.parent_path(), mk);
  if (ensure_trash(home) && ::stat(home.c_str(), &hs) == 0 && hs.st_dev == dev) {
    if (item == home || home.string().starts_with(item.string() + "/"))
      return fail("휴지통 자체는 휴지통으로 옮길 수 없습니다");
    return Target{home, {}};
  }
  const path top = volume_top(item, dev);
  auto t = volume_trash(top);
  if (!t) return fail(fmt::format("이 볼륨({})에는 사용할 수 있는 휴지통이 없습니다", top.string()));
  if (item == t->trash || t->trash.string().starts_with(item.string() + "/"))
    return fail("휴지통 자체는 휴지통으로 옮길 수 없습니다");
  return *t;
}

class LinuxRecycleBin final : public RecycleBin {
 public:
  Status move_to_bin(const path& requested) override {
    std::error_code ec;
    path item = std::filesystem::absolute(requested, ec).lexically_normal();
    if (ec) return failure("경로를 확인할 수 없습니다", ec.value());
    if (!item.has_filename()) item = item.parent_path();
    // The parent may be reached through links; the item itself never is.
    const path parent = std::filesystem::canonical(item.parent_path(), ec);
    if (ec) return failure("경로를 확인할 수 없습니다", ec.value());
    item = parent / item.filename();
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return failure("항목을 찾을 수 없습니다", errno);

    auto t = choose_trash(item, st.st_dev);
    if (!t) return fail(t.error());
    return move_into(item, t.value());
  }

  Status move_reached(platform::fs::FileSystem& fsys, platform::fs::Reached& r) override {
    const path item = r.final_path;
    auto t = choose_trash(item, static_cast<dev_t>(r.meta.id.volume));
    if (!t) return fail(t.error());
    return move_into(item, t.value(), [&](const path& files, const std::string& name) -> int {
      auto into = fsys.open_dir(files);
      if (!into) return into.error().code;
      if (auto moved = fsys.rename_child(*r.parent, r.name, *into.value(), name); !moved) return moved.error().code;
      // The name may have been given to another object after it was
      // judged: only the judged one stays in the trash.
      auto there = fsys.stat_child(*into.value(), name);
      if (there && there->id == r.meta.id) return 0;
      (void)fsys.rename_child(*into.value(), name, *r.parent, r.name);
      return ESTALE;
    });
  }
};

}  // namespace

RecycleBin& default_recycle_bin() {
  static LinuxRecycleBin bin;
  return bin;
}

}  // namespace zov::platform
