// The file system as the cleanup tools see it: metadata that says whether an
// entry is a folder, a reparse point (a symbolic link, a junction, a mount
// point) or read-only, folder listings that carry each entry's metadata, and
// removal. Nothing here follows a link into a folder.
//
// Folders are opened as handles and their children reached through them, so
// a tree deeper than the system's path limit can be walked and deleted: on
// Linux a handle is a descriptor opened with O_NOFOLLOW and the children are
// reached with the *at calls; on Windows it is the folder's "\\?\" path.
//
// A mount point below a folder counts as a reparse point (as a volume mount
// point does on Windows), so a walk of "/" never enters /proc or /sys; the
// path a walk starts from is exempt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zov::platform::fs {

using Path = std::filesystem::path;

// A path from UTF-8 text (on Windows too, where a plain string would be read
// in the ANSI code page).
inline Path path_from_text(std::string_view utf8) { return Path(std::u8string(utf8.begin(), utf8.end())); }

// A failed operation: the system's error code and "{msg} (os error {n})".
struct FsError {
  int code = 0;
  std::string text;
};

// A value or the error that prevented it.
template <class T>
class FsResult {
 public:
  FsResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  FsResult(FsError e) : v_(std::in_place_index<1>, std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const FsError& error() const { return std::get<1>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, FsError> v_;
};

struct Done {};
using FsStatus = FsResult<Done>;

struct FileMeta {
  bool is_dir = false;      // FILE_ATTRIBUTE_DIRECTORY
  bool is_reparse = false;  // FILE_ATTRIBUTE_REPARSE_POINT: link, junction, mount point
  bool is_symlink = false;  // the entry's own type is a symbolic link
  bool readonly = false;    // FILE_ATTRIBUTE_READONLY
  std::uint64_t size = 0;   // length of a file; 0 for folders and links
  // Last-write time in nanoseconds since 1970-01-01 00:00:00 UTC.
  std::int64_t mtime_ns = 0;
  // Folders only: the volume the folder lives on, so its children can tell
  // whether they are mount points (0 where the system has no such number).
  std::uint64_t device = 0;
};

// One entry of a folder listing: its name and its metadata read without
// following links, or the error that kept the metadata from being read.
struct DirEntry {
  Path name;
  std::optional<FileMeta> meta;
  FsError error;  // set when meta is absent
};

// An open folder. `path()` is the path it was reached by (for messages and
// for the test decorator); the handle itself is the system's.
class Dir {
 public:
  virtual ~Dir() = default;
  virtual const Path& path() const = 0;
};

enum class Follow { No, Yes };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Metadata of a path; Follow::Yes reads the target of links. A path's own
  // mount point is not a reparse point here (there is no parent to compare).
  virtual FsResult<FileMeta> stat(const Path& path, Follow follow) = 0;
  // Opens a folder without following a link at its last component.
  virtual FsResult<std::unique_ptr<Dir>> open_dir(const Path& path) = 0;
  // Opens a child folder of an open folder, never following a link.
  virtual FsResult<std::unique_ptr<Dir>> open_child(Dir& parent, const Path& name) = 0;
  // The children of an open folder ("." and ".." left out), unsorted, each
  // with its metadata read without following links; a child folder on
  // another volume is a reparse point.
  virtual FsResult<std::vector<DirEntry>> list(Dir& dir) = 0;
  // The metadata of one child, not following links (mount points as in list).
  virtual FsResult<FileMeta> stat_child(Dir& dir, const Path& name) = 0;
  virtual FsStatus remove_child_file(Dir& dir, const Path& name) = 0;
  virtual FsStatus remove_child_dir(Dir& dir, const Path& name) = 0;
  // Makes a read-only child writable; on Linux, where what blocks removing a
  // folder's children is the folder lacking write permission, a folder also
  // gets u+wx.
  virtual FsStatus clear_readonly_child(Dir& dir, const Path& name) = 0;

  // Path forms of the operations above, for callers that hold no handle.
  FsStatus remove_file(const Path& path);
  FsStatus remove_dir(const Path& path);
  FsStatus clear_readonly(const Path& path);
  // Metadata without following links, mount points counted as reparse points
  // (compared with the parent folder's volume).
  FsResult<FileMeta> lstat_entry(const Path& path);
};

// The open folder that holds the last component of `path`, and that name.
// Only the last component is never followed: a parent reached through a
// link is opened at its target.
struct ParentDir {
  std::unique_ptr<Dir> dir;
  Path name;
};
FsResult<ParentDir> open_parent(FileSystem& fs, const Path& path);

// How path texts are read: the product uses the host's; the pure text
// functions take it as a parameter so both tables can be tested anywhere.
enum class PathSemantics { Windows, Posix };
PathSemantics host_path_semantics();

// A file the user may let steer what the program deletes: owned by the user
// or by root (the administrators or the system on Windows) and writable by
// nobody else.
bool is_private_file(const Path& path);

// The build's implementation (fd-relative calls on Linux, the wide API on
// Windows), or the test's replacement when one is set.
FileSystem& file_system();
FileSystem& default_file_system();
void set_file_system_for_tests(FileSystem* replacement);

// A path as text, each unrepresentable character replaced by U+FFFD.
std::string path_text(const Path& p);

// The system's message for an error code: "{msg} (os error {n})", in the
// user's language (Linux: the locale the environment names; Windows: the
// user's display language), English where the system has no such text.
std::string os_error_text(int code);

}  // namespace zov::platform::fs
