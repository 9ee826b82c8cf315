/*
 * Maps a file into memory for reading and exposes it as a span of bytes. MappedFile::open creates
 * the view and hands it to Impl, which unmaps it on destruction; spans must not outlive the
 * object.
 */
#include <windows.h>

#include "platform/mapped_file.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

struct MappedFile::Impl {
  const void* base = nullptr;
  std::size_t size = 0;
  ~Impl() {
    if (base) UnmapViewOfFile(base);
  }
};

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  // Others may go on writing or deleting the file (a crash dump being
  // written): the view keeps what the mapping saw.
  win32util::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail(win32util::last_error_text());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail(win32util::last_error_text());
  auto impl = std::make_unique<Impl>();
  impl->size = static_cast<std::size_t>(size.QuadPart);
  // Windows refuses to map an empty file, so `base` stays null and bytes() returns an empty span.
  if (impl->size > 0) {
    win32util::Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return fail(win32util::last_error_text());
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (!view) return fail(win32util::last_error_text());
    // The view keeps the mapping alive, so both handles can close on return.
    impl->base = view;
  }
  return MappedFile(std::move(impl));
}

MappedFile::MappedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MappedFile::MappedFile(MappedFile&&) noexcept = default;
MappedFile& MappedFile::operator=(MappedFile&&) noexcept = default;
// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
MappedFile::~MappedFile() = default;

std::span<const std::uint8_t> MappedFile::bytes() const {
  // A moved-from object has no impl_ and yields an empty span.
  if (!impl_ || !impl_->base) return {};
  return {static_cast<const std::uint8_t*>(impl_->base), impl_->size};
}

}  // namespace zov::platform
