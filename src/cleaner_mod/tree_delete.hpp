// Deleting a folder tree children first, without recursion: one folder is
// held open at a time (the way back up is the folder's "..", checked to be
// the folder that was come down from), so neither the stack nor the open
// descriptors grow with the depth, and the memory is the names along the
// current path and the entries still to do in each folder on it. Nothing is
// followed: a link or a mount point met inside is left alone or stops the
// delete, as the caller says; a folder that cannot be opened or listed is a
// failure and is not entered by changing its permissions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fs.hpp"

namespace zov::cleaner {

class TreeDeleteSink {
 public:
  virtual ~TreeDeleteSink() = default;
  // Checked before each entry; true ends the delete where it is.
  virtual bool cancelled() { return false; }
  // The entry about to be handled; `path` builds its full text (costly: call
  // it only when the text is needed).
  virtual void at(const std::function<std::string()>& path) { (void)path; }
  // A link or other reparse point inside the tree. Returning false stops.
  virtual bool reparse(const std::function<std::string()>& path) = 0;
  // An entry whose metadata the listing could not read. Returning false stops.
  virtual bool unreadable(const std::function<std::string()>& path, const platform::fs::FsError& e) = 0;
  // A folder that could not be opened or listed (it is then not removed), or
  // an entry that could not be removed. Returning false stops.
  enum class What { Stat, OpenFolder, ListFolder, RemoveFolder, RemoveFile, Moved };
  virtual bool failed(What what, const std::function<std::string()>& path, const platform::fs::FsError& e) = 0;
  virtual void removed_file(std::uint64_t size) = 0;
  virtual void removed_folder() = 0;
};

// Deletes the entry `name` of the open folder `parent`, whose metadata (links
// not followed) is `meta`. `shown` is the text its path is reported as. A
// folder whose identity no longer matches `meta` when opened (it was swapped
// in the meantime) is a failure. With `remove_root` false a folder at `name`
// is emptied but left for the caller to remove (through its own handle).
void delete_tree_at(platform::fs::FileSystem& fs, platform::fs::Dir& parent, const platform::fs::Path& name,
                    const platform::fs::FileMeta& meta, const std::string& shown, TreeDeleteSink& sink,
                    bool remove_root = true);

}  // namespace zov::cleaner
