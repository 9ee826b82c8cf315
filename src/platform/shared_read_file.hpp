// A file opened for reading only while others keep writing it: on Windows
// read, write and delete sharing are granted to every other handle (a log
// that the system appends to and rotates stays readable); elsewhere a plain
// read-only open. The handle is closed by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace zov::platform {

class SharedReadFile {
 public:
  // Fails with the system's description.
  static Result<SharedReadFile> open(const std::filesystem::path& path);
  // The same for a regular file only: never through a link at the last
  // component, and a pipe, a device or a folder is refused without waiting
  // on it.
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

// The whole content of a file opened as above (a file being written or
// replaced meanwhile can be read). Fails with the system's description.
Result<std::string> read_file_shared(const std::filesystem::path& path);

// The writer's lock of the regular file at `path`; false when there is none
// or no such file.
bool writer_lock_held(const std::filesystem::path& path);

}  // namespace zov::platform
