#include "cleaner_mod/tree_delete.hpp"

#include <memory>
#include <vector>

namespace zov::cleaner {

namespace pfs = platform::fs;
using pfs::Path;

namespace {

constexpr int kStale = 116;  // ESTALE's number on Linux; the text says what happened

pfs::FsError moved_error() { return pfs::FsError{kStale, "folder was moved while it was being deleted"}; }

struct Frame {
  std::unique_ptr<pfs::Dir> dir;  // held only by the folder being worked on
  Path name;                      // in its parent
  pfs::FileMeta meta;
  std::vector<pfs::DirEntry> entries;
  std::size_t next = 0;
};

bool same(const pfs::FileId& a, const pfs::FileId& b) { return !a.known() || !b.known() || a == b; }

}  // namespace

void delete_tree_at(pfs::FileSystem& fs, pfs::Dir& parent, const Path& name, const pfs::FileMeta& meta,
                    const std::string& shown, TreeDeleteSink& sink, bool remove_root) {
  std::vector<Frame> stack;
  // The full text of an entry below the frames (or of the top frame itself).
  auto path_of = [&](const Path* leaf) {
    return [&stack, &shown, leaf] {
      Path p = pfs::path_from_text(shown);
      for (std::size_t i = 1; i < stack.size(); ++i) p /= stack[i].name;
      if (leaf) p /= *leaf;
      return pfs::path_text(p);
    };
  };
  // The folder that holds the top frame: the caller's for the start.
  auto holder = [&]() -> pfs::Dir& { return stack.size() < 2 ? parent : *stack[stack.size() - 2].dir; };

  auto remove_file = [&](pfs::Dir& in, const Path& n, const pfs::FileMeta& m, const std::function<std::string()>& p) {
    if (m.readonly) (void)fs.clear_readonly_child(in, n);
    if (auto r = fs.remove_child_file(in, n); !r) return sink.failed(TreeDeleteSink::What::RemoveFile, p, r.error());
    sink.removed_file(m.size);
    return true;
  };
  // Opens and lists a folder and pushes it; false when the delete must stop.
  auto enter = [&](pfs::Dir& in, const Path& n, const pfs::FileMeta& m, const std::function<std::string()>& p) {
    auto dir = fs.open_child(in, n);
    if (!dir) return sink.failed(TreeDeleteSink::What::OpenFolder, p, dir.error());
    // The folder must be the one that was listed, not one put in its place.
    if (auto here = fs.stat_child(*dir.value(), "."); here && !same(here->id, m.id))
      return sink.failed(TreeDeleteSink::What::Moved, p, moved_error());
    auto listing = fs.list(*dir.value());
    if (!listing) return sink.failed(TreeDeleteSink::What::ListFolder, p, listing.error());
    // A folder that may not be written keeps its children: it gets the
    // write permission (and the read-only attribute goes), nothing more.
    if (m.readonly) (void)fs.clear_readonly_child(in, n);
    if (!stack.empty()) stack.back().dir.reset();  // one folder open at a time
    stack.push_back(Frame{std::move(dir.value()), n, m, std::move(listing.value()), 0});
    return true;
  };

  if (meta.is_reparse || meta.is_symlink) {
    (void)sink.reparse([&] { return shown; });
    return;
  }
  sink.at([&] { return shown; });
  if (!meta.is_dir) {
    (void)remove_file(parent, name, meta, [&] { return shown; });
    return;
  }
  if (!enter(parent, name, meta, [&] { return shown; })) return;

  while (!stack.empty()) {
    if (sink.cancelled()) return;
    Frame& top = stack.back();
    if (top.next < top.entries.size()) {
      const pfs::DirEntry& e = top.entries[top.next++];
      const auto p = path_of(&e.name);
      if (!e.meta) {
        if (!sink.unreadable(p, e.error)) return;
        continue;
      }
      sink.at(p);
      // Read afresh: what is acted on is what is there now.
      auto now = fs.stat_child(*top.dir, e.name);
      if (!now) {
        if (!sink.failed(TreeDeleteSink::What::Stat, p, now.error())) return;
        continue;
      }
      if (now->is_reparse || now->is_symlink) {
        if (!sink.reparse(p)) return;
        continue;
      }
      if (!now->is_dir) {
        if (!remove_file(*top.dir, e.name, now.value(), p)) return;
        continue;
      }
      const Path child = e.name;
      const pfs::FileMeta child_meta = now.value();
      if (!enter(*top.dir, child, child_meta, p)) return;
      continue;
    }
    // Every entry done: go back up and remove the folder.
    const auto p = path_of(nullptr);
    if (stack.size() >= 2) {
      Frame& up = stack[stack.size() - 2];
      auto back = fs.open_child(*top.dir, "..");
      if (!back) {
        (void)sink.failed(TreeDeleteSink::What::Moved, p, back.error());
        return;
      }
      auto id = fs.stat_child(*back.value(), ".");
      if (!id || !same(id->id, up.meta.id)) {
        (void)sink.failed(TreeDeleteSink::What::Moved, p, moved_error());
        return;
      }
      up.dir = std::move(back.value());
    }
    top.dir.reset();
    const Path n = top.name;
    const pfs::FileMeta m = top.meta;
    pfs::Dir& in = holder();
    const bool root = stack.size() == 1;
    stack.pop_back();
    if (root && !remove_root) return;
    if (m.readonly) (void)fs.clear_readonly_child(in, n);
    if (auto r = fs.remove_child_dir(in, n); !r) {
      if (!sink.failed(TreeDeleteSink::What::RemoveFolder, p, r.error())) return;
    } else {
      sink.removed_folder();
    }
  }
}

}  // namespace zov::cleaner
