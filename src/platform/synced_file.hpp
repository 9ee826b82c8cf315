// Files written a line at a time that must survive a crash of the program or
// of the machine: every write can be forced to the disk before the caller
// goes on, and while the file is open others may read it, write it and
// replace it (Windows: read, write and delete sharing). The handle is never
// inherited by child programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform {

class SyncedFile {
 public:
  enum class Mode {
    CreateNew,  // fails when the name is taken (`name_taken` is then set)
    Truncate,   // created or emptied
    Append,     // created when missing, written at its end
  };
  // Fails with the system's description.
  static Result<SyncedFile> open(const std::filesystem::path& path, Mode mode, bool* name_taken = nullptr);

  SyncedFile() = default;
  SyncedFile(SyncedFile&& other) noexcept;
  SyncedFile& operator=(SyncedFile&& other) noexcept;
  SyncedFile(const SyncedFile&) = delete;
  SyncedFile& operator=(const SyncedFile&) = delete;
  ~SyncedFile();

  bool is_open() const { return handle_ != kClosed; }
  // Writes every byte (unbuffered: what returns has reached the system).
  Status write_all(std::string_view bytes);
  // Forces the written data to the disk (fdatasync, FlushFileBuffers).
  Status sync();
  // Closes; a failure of the close itself is reported.
  Status close();
  // Takes the writer's lock of the file, waiting while another handle holds
  // it; it is released by close, and by the system when the process dies.
  // While it is held, writer_lock_held (shared_read_file.hpp) answers true
  // for this file in every process, this one included. Linux: flock; Windows:
  // LockFileEx on one byte far past any data, so reads are never blocked.
  Status lock_exclusive();

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit SyncedFile(std::intptr_t h) : handle_(h) {}
  std::intptr_t handle_ = kClosed;
};

// Why moving one file over another failed: the system's code (Win32 error on
// Windows, errno elsewhere) and its description.
struct ReplaceFailure {
  std::uint32_t code = 0;
  std::string text;
};

// Moves `from` over `to` in one step that is itself written through
// (MoveFileExW with REPLACE_EXISTING | WRITE_THROUGH; rename and a sync of the
// folder elsewhere). None on success.
std::optional<ReplaceFailure> replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zov::platform
