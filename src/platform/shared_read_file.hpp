// Reading files: the one way to open a file for reading (SharedReadFile, read
// in steps) and the one way to read a whole file into memory
// (read_whole_file, with a cap). A file is opened for reading only, while
// others may keep writing it: on Windows read, write and delete sharing are
// granted to every other handle (a log that the system appends to and
// rotates, a crash dump another program still holds, stays readable);
// elsewhere a plain read-only open. The handle is closed by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/fs.hpp"

namespace zov::platform {

class SharedReadFile {
 public:
  // Fails with the system's description.
  static Result<SharedReadFile> open(const std::filesystem::path& path);
  // The same for a regular file only: never through a link at the last
  // component, and a pipe, a device or a folder is refused without waiting
  // on it. Sequential reading is announced to the system.
  static Result<SharedReadFile> open_regular(const std::filesystem::path& path);

  SharedReadFile(SharedReadFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  SharedReadFile& operator=(SharedReadFile&& other) noexcept;
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  ~SharedReadFile();

  // The length of the open file; none when it cannot be read.
  std::optional<std::uint64_t> size() const;
  // Moves the read position to `offset` from the start; false on failure.
  bool seek(std::uint64_t offset);
  // Reads up to `n` bytes; 0 at the end of the file.
  Result<std::size_t> read(char* buf, std::size_t n);
  // Reads until `n` bytes are in or the file ends; answers how many came.
  Result<std::size_t> read_full(char* buf, std::size_t n);
  // The volume and index that name the open file; none when the system
  // cannot tell.
  std::optional<fs::FileId> id() const;
  // Whether a SyncedFile somewhere holds the writer's lock of this file
  // (SyncedFile::lock_exclusive); two readers asking at once never see each
  // other. False when the system cannot tell.
  bool writer_lock_held();

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit SharedReadFile(std::intptr_t handle) : handle_(handle) {}
  void close();
  std::intptr_t handle_ = kNone;
};

// The whole content of a file opened with SharedReadFile::open (a file being
// written or replaced meanwhile can be read). A file longer than `max_bytes`
// fails without being read into memory. Never throws: a path that cannot be
// opened, a folder, or a read error part way through fail with the system's
// description.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The writer's lock of the regular file at `path`; false when there is none
// or no such file.
bool writer_lock_held(const std::filesystem::path& path);

}  // namespace zov::platform
