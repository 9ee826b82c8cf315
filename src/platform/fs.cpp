// The file-system seam and the path forms of the handle operations.
#include "platform/fs.hpp"

#include <atomic>

namespace zov::platform::fs {
namespace {

std::atomic<FileSystem*> g_replacement{nullptr};

}  // namespace

FsResult<ParentDir> open_parent(FileSystem& fs, const Path& path) {
  Path name = path.filename();
  Path parent = path.parent_path();
  if (name.empty() || name == "." || name == "..") {
    // "a/b/" names b; "." and ".." are kept as they are by the system calls.
    const Path trimmed = path.has_relative_path() ? path.parent_path() : path;
    name = trimmed.filename();
    parent = trimmed.parent_path();
  }
  if (name.empty()) return FsError{0, "no name to act on in " + path_text(path)};
  if (parent.empty()) parent = ".";
  auto dir = fs.open_dir(parent);
  if (!dir) {
    // A parent reached through a link (a linked profile folder, say) is
    // still a parent: only the last component is never followed.
    auto target = fs.stat(parent, Follow::Yes);
    if (!target || !target->is_dir) return dir.error();
    std::error_code ec;
    const Path real = std::filesystem::canonical(parent, ec);
    if (ec) return dir.error();
    dir = fs.open_dir(real);
    if (!dir) return dir.error();
  }
  return ParentDir{std::move(dir.value()), name};
}

FileSystem& file_system() {
  if (auto* r = g_replacement.load(std::memory_order_acquire)) return *r;
  return default_file_system();
}

void set_file_system_for_tests(FileSystem* replacement) {
  g_replacement.store(replacement, std::memory_order_release);
}

FsStatus FileSystem::remove_file(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return remove_child_file(*p->dir, p->name);
}

FsStatus FileSystem::remove_dir(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return remove_child_dir(*p->dir, p->name);
}

FsStatus FileSystem::clear_readonly(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return clear_readonly_child(*p->dir, p->name);
}

FsResult<FileMeta> FileSystem::lstat_entry(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return stat(path, Follow::No);
  return stat_child(*p->dir, p->name);
}

}  // namespace zov::platform::fs
