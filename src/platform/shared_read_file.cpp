#include "platform/shared_read_file.hpp"

#include <algorithm>

namespace zov::platform {

Result<std::string> read_file_shared(const std::filesystem::path& path) {
  auto opened = SharedReadFile::open(path);
  if (!opened) return fail(opened.error());
  SharedReadFile file = std::move(opened).value();
  std::string out;
  // The length now is a hint only: a file being written may grow meanwhile.
  if (auto size = file.size()) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*size, 1u << 26)));
  char buf[8192];
  for (;;) {
    auto got = file.read(buf, sizeof buf);
    if (!got) return fail(got.error());
    if (got.value() == 0) break;
    out.append(buf, got.value());
  }
  return out;
}

bool writer_lock_held(const std::filesystem::path& path) {
  auto opened = SharedReadFile::open_regular(path);
  return opened && opened.value().writer_lock_held();
}

}  // namespace zov::platform
