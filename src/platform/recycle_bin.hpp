// The recycle bin: moving one file or folder there so the user can bring it
// back, and emptying it. On Linux the freedesktop trash (the home trash, or
// on another volume that volume's own trash folder); on Windows the shell's
// recycle bin.
//
// A move succeeds only when the item has left its place. It never copies and
// never falls back to deleting: a trash that cannot be used is a failure. A
// link is moved itself, never its target.
//
// Emptying: on Windows SHEmptyRecycleBinW for the bins of all drives, without
// confirmation, progress or sound; elsewhere the user's freedesktop trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) stands in for it,
// answering in the same HRESULT codes.
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "platform/fs.hpp"

namespace zov::platform {

inline constexpr std::uint32_t kHrOk = 0;
inline constexpr std::uint32_t kHrUnexpected = 0x8000FFFFu;  // Windows' answer for a bin that is already empty
inline constexpr std::uint32_t kHrAccessDenied = 0x80070005u;
inline constexpr std::uint32_t kHrFail = 0x80004005u;

// Empties every recycle bin of the user and answers the HRESULT: kHrOk when
// something was removed, kHrUnexpected when there was nothing to remove,
// another code for the first failure (the rest is removed all the same).
std::uint32_t empty_recycle_bin();

class RecycleBin {
 public:
  virtual ~RecycleBin() = default;
  // Failure: a readable Korean text with the system's reason.
  virtual Status move_to_bin(const std::filesystem::path& path) = 0;
  // Moves the object a path was resolved to, and no other: on Linux renamed
  // out of the very folder that was judged (a parent renamed or relinked
  // since changes nothing); on Windows by the final path, after the handle
  // that kept it in place is let go. Replacements for tests may keep the
  // plain form.
  virtual Status move_reached(fs::FileSystem& fs, fs::Reached& item) {
    (void)fs;
    item.hold.reset();
    return move_to_bin(item.final_path);
  }
};

// The build's mover, or the test's replacement when one is set.
RecycleBin& recycle_bin();
RecycleBin& default_recycle_bin();
// As set_registry_for_tests: answers the replacement that was in place.
RecycleBin* set_recycle_bin_for_tests(RecycleBin* replacement);

}  // namespace zov::platform
