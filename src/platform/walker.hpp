// The parallel directory walker: a pool of worker threads made for one walk
// lists folders (links never followed, hidden entries included, no sorting),
// runs the caller's filter on each listing, and hands the entries to the
// calling thread as they are found, one listing at a time. Each entry is
// statted once, by the listing.
//
//   fs::WalkOptions opt;
//   opt.filter = [&](std::vector<fs::DirEntry>& listing) { ... };  // worker threads
//   fs::walk(fs::file_system(), root, opt, [&](const fs::WalkEntry& e) {
//     if (e.meta && !e.meta->is_dir) sum += e.meta->size;
//     return !cancelled;   // false ends the walk
//   });
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fs.hpp"

namespace zov::platform::fs {

struct WalkEntry {
  PathChain::Ptr where;    // the start joined with the names below it
  std::size_t depth;       // 0 for the start
  std::optional<FileMeta> meta;  // read without following links; absent for an error
  FsError error;           // why the entry, or the folder at path, could not be read
  bool is_error() const { return !meta; }
  // The path (made on demand: a deep path is long and many components).
  Path path() const { return Path(where->text()); }
};

// Runs on a worker thread, once for each folder listing, before its entries
// are yielded or entered: what it removes is neither yielded nor entered.
using ListingFilter = std::function<void(std::vector<DirEntry>&)>;

struct WalkOptions {
  unsigned threads = 2;
  ListingFilter filter;  // empty: keep everything
};

// Walks the tree at `root`, the start included (yielded first). The start is
// read without following links: a link is yielded alone and not entered.
// A folder that cannot be opened or listed is yielded again as an error. The
// visitor runs on the calling thread; returning false ends the walk, and the
// pool's threads have ended when walk returns.
void walk(FileSystem& fs, const Path& root, const WalkOptions& options,
          const std::function<bool(const WalkEntry&)>& visit);
// The same for the entry `name` of an open folder (reached without following
// links), reported as `shown`: no path is looked up again.
void walk_child(FileSystem& fs, Dir& parent, const Path& name, const Path& shown, const WalkOptions& options,
                const std::function<bool(const WalkEntry&)>& visit);
// The same from an open folder, reported as `root`.
void walk_open(FileSystem& fs, std::unique_ptr<Dir> start, const Path& root, const WalkOptions& options,
               const std::function<bool(const WalkEntry&)>& visit);
//
// However deep or wide the tree, the walk holds a bounded number of open
// folders (past 64 a pending folder is opened again from the start, one
// component at a time, never through a link) and of listings waiting for the
// visitor (the pool waits for it).

}  // namespace zov::platform::fs
