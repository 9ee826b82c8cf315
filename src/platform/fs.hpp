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

#include "common/time_util.hpp"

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

// Which file a name leads to: two hard links of one file have equal ids. All
// zero where the system gave none (a Windows listing).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
  bool known() const { return volume != 0 || index != 0; }
};

struct FileMeta {
  bool is_dir = false;      // FILE_ATTRIBUTE_DIRECTORY
  bool is_reparse = false;  // FILE_ATTRIBUTE_REPARSE_POINT: link, junction, mount point
  bool is_symlink = false;  // the entry's own type is a symbolic link
  bool readonly = false;    // FILE_ATTRIBUTE_READONLY
  std::uint64_t size = 0;   // length of a file; 0 for folders and links
  // Last-write time, exactly as the file system holds it.
  timeutil::Instant mtime;
  // Folders only: the volume the folder lives on, so its children can tell
  // whether they are mount points (0 where the system has no such number).
  std::uint64_t device = 0;
  // The entry's own identity (links not followed), where the system has one.
  FileId id;
};

// One entry of a folder listing: its name and its metadata read without
// following links, or the error that kept the metadata from being read.
struct DirEntry {
  Path name;
  std::optional<FileMeta> meta;
  FsError error;  // set when meta is absent
};

// An open folder. `path()` is the path it was reached by (for messages and
// for the test decorator); the handle itself is the system's. The text is
// kept flat and made a Path only when asked for, so a deep tree does not
// cost a component list per folder.
class Dir {
 public:
  virtual ~Dir() = default;
  virtual Path path() const = 0;
};

// A path held as its last name and its parent's chain: a folder deep in a
// tree costs one name, and the text is made only when asked for (in time
// and memory linear in its length). Chains of any length are let go without
// recursion.
class PathChain {
 public:
  using Ptr = std::shared_ptr<const PathChain>;
  static Ptr start(Path::string_type text);
  static Ptr child(const Ptr& parent, Path::string_type name);
  // The chain of the parent folder (for a start, a start of its parent text).
  static Ptr up(const Ptr& p);
  Path::string_type text() const;
  PathChain(Ptr parent, Path::string_type name) : parent_(std::move(parent)), name_(std::move(name)) {}
  ~PathChain();
  PathChain(const PathChain&) = delete;
  PathChain& operator=(const PathChain&) = delete;

 private:
  mutable Ptr parent_;  // mutable only so the destructor can unlink it
  Path::string_type name_;
};

// `base` joined with one name, as flat native text.
Path::string_type join_native(const Path::string_type& base, const Path::string_type& name);
// `p` without its last component, as flat native text.
Path::string_type parent_native(const Path::string_type& p);

enum class Follow { No, Yes };

// The error code `reach` answers for a link met on the way to the object (or
// a component that is not a folder, which no path can go through).
inline constexpr int kLinkOnTheWay = -1001;

// The object a path names, found once and held: what the protection test
// judges and what a delete or a move acts on are this object, so renaming or
// relinking its parent afterwards changes nothing. `parent` is the open folder
// that holds it and `name` its name there.
struct Reached {
  std::unique_ptr<Dir> parent;
  Path name;
  FileMeta meta;      // the object's own, links not followed
  // Where it is, spelled without links, ".", ".." or doubled separators: on
  // Linux the components actually walked; on Windows the system's final path
  // (8.3 names expanded, stream suffixes dropped).
  Path final_path;
  std::shared_ptr<void> hold;  // keeps the object itself open (a handle on Windows)
};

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
  // folder's children is the folder lacking write permission, that is u+w
  // (never read or search permission: what could not be read stays unread).
  virtual FsStatus clear_readonly_child(Dir& dir, const Path& name) = 0;

  // Finds the object `path` names (relative paths from the working folder).
  // Linux: one component at a time from "/", never following a link (a link
  // anywhere before the last component answers kLinkOnTheWay; the last one may
  // be a link, which is then the object); ".." steps to the parent of the
  // folder actually reached, never a textual one. Windows: a handle opened
  // without following a reparse point at the last component, and its final
  // path. A NUL in the path, or a path that names a root (which has no
  // parent), is refused.
  virtual FsResult<Reached> reach(const Path& path) = 0;
  // Moves a child of `from` to `to` under `new_name`; an existing `new_name`
  // is never replaced (EEXIST).
  virtual FsStatus rename_child(Dir& from, const Path& name, Dir& to, const Path& new_name) = 0;
  // Removes the reached object itself when it is a file, a link or an empty
  // folder (through its handle on Windows, through its parent on Linux, after
  // checking that the name still leads to the object that was reached).
  virtual FsStatus remove_reached(Reached& r) = 0;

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

// Sets the last-write time of a path, not following a link at its last
// component. Times the file system cannot hold fail, or are stored as the
// nearest it can (ext4 keeps 1901 to 2446; FILETIME starts in 1601).
FsStatus set_last_write_time(const Path& path, timeutil::Instant t);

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
FileSystem* set_file_system_for_tests(FileSystem* replacement);

// A path as text, each unrepresentable character replaced by U+FFFD.
std::string path_text(const Path& p);

// A path as exact, reversible text, for the page to send back in a request.
// A path that is valid text without U+FFFD is its own text (nearly every
// path). Otherwise each piece that is not valid text, and each U+FFFD of the
// name itself, is written as U+FFFD followed by its value in upper-case hex:
// two digits per byte on Linux ("report\xff.iso" -> "report\uFFFDFF.iso"), four
// per UTF-16 unit on Windows (an unpaired surrogate D800 -> "\uFFFDD800").
std::string exact_path_text(const Path& p);
// The path an exact text names. Absent when a U+FFFD in it is not followed by
// the digits: such a text is a display text, which names no file exactly.
std::optional<Path> path_from_exact_text(std::string_view text);

// The system's message for an error code: "{msg} (os error {n})", in the
// user's language (Linux: the locale the environment names; Windows: the
// user's display language), English where the system has no such text.
std::string os_error_text(int code);

}  // namespace zov::platform::fs
