#include "platform/shared_read_file.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace zov::platform {

Result<std::size_t> SharedReadFile::read_full(char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto got = read(buf + done, n - done);
    if (!got) return fail(got.error());
    if (got.value() == 0) break;
    done += got.value();
  }
  return done;
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  const auto too_long = [&] { return fail(fmt::format("파일이 너무 큽니다 (최대 {} 바이트)", max_bytes)); };
  try {
    auto opened = SharedReadFile::open(path);
    if (!opened) return fail(opened.error());
    SharedReadFile file = std::move(opened).value();
    std::string out;
    // The length now is a hint only: a file being written may grow meanwhile,
    // so the cap is also kept while reading.
    if (auto size = file.size()) {
      if (*size > max_bytes) return too_long();
      out.reserve(static_cast<std::size_t>(*size));
    }
    char buf[1 << 16];
    for (;;) {
      auto got = file.read(buf, sizeof buf);
      if (!got) return fail(got.error());
      if (got.value() == 0) break;
      if (got.value() > max_bytes - out.size()) return too_long();
      out.append(buf, got.value());
    }
    return out;
  } catch (const std::exception& e) {  // the string's allocation
    return fail(e.what());
  }
}

bool writer_lock_held(const std::filesystem::path& path) {
  auto opened = SharedReadFile::open_regular(path);
  return opened && opened.value().writer_lock_held();
}

}  // namespace zov::platform
