// A whole file mapped read-only into memory (mmap / CreateFileMapping): its
// bytes are read by the system as they are touched, so a large file costs
// nothing until it is looked at. The view stays valid while the object lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "common/result.hpp"

namespace zov::platform {

class MappedFile {
 public:
  // Fails with the system's description when the file cannot be opened or
  // mapped. An empty file gives an empty view.
  static Result<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&&) noexcept;
  MappedFile& operator=(MappedFile&&) noexcept;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const;
  std::size_t size() const { return bytes().size(); }

  struct Impl;

 private:
  explicit MappedFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zov::platform
