// The recycle bin: moving one file or folder there so the user can bring it
// back. On Linux the freedesktop trash (the home trash, or on another volume
// that volume's own trash folder); on Windows the shell's recycle bin.
//
// Success means the item has left its place. The move never copies and never
// falls back to deleting: a trash that cannot be used is a failure. A link is
// moved itself, never its target.
#pragma once

#include <filesystem>

#include "common/result.hpp"

namespace zov::platform {

class RecycleBin {
 public:
  virtual ~RecycleBin() = default;
  // Failure: a readable Korean text with the system's reason.
  virtual Status move_to_bin(const std::filesystem::path& path) = 0;
};

// The build's implementation, or the test's replacement when one is set.
RecycleBin& recycle_bin();
RecycleBin& default_recycle_bin();
void set_recycle_bin_for_tests(RecycleBin* replacement);

}  // namespace zov::platform
