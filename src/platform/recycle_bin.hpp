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
};

// The build's mover, or the test's replacement when one is set.
RecycleBin& recycle_bin();
RecycleBin& default_recycle_bin();
void set_recycle_bin_for_tests(RecycleBin* replacement);

}  // namespace zov::platform
