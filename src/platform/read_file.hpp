// A regular file opened for reading alone, shared with other readers,
// writers and deleters (so hashing a file never blocks the user's programs).
// A link at the last component is never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/fs.hpp"

namespace zov::platform::fs {

class ReadFile {
 public:
  virtual ~ReadFile() = default;
  // One read of up to `n` bytes; 0 at the end of the file.
  virtual FsResult<std::size_t> read(void* buf, std::size_t n) = 0;
  // Moves to `back` bytes before the end.
  virtual FsStatus seek_from_end(std::uint64_t back) = 0;
  virtual FsResult<FileId> id() = 0;
};

// Sequential reading is announced to the system. A folder, a device or a
// link is refused.
FsResult<std::unique_ptr<ReadFile>> open_read_shared(const Path& path);

}  // namespace zov::platform::fs
