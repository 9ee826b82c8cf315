#include "platform/file_read.hpp"

#include <fstream>

namespace zov::platform {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  try {
    // A folder opens as a stream on some systems and then fails its first read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("open failed");
    std::string bytes;
    char buf[1 << 16];
    // read() turns a failing read into badbit instead of an exception, unlike
    // the stream-buffer iterators.
    for (;;) {
      in.read(buf, sizeof buf);
      const auto got = in.gcount();
      if (got > 0) bytes.append(buf, static_cast<std::size_t>(got));
      if (!in) break;
    }
    if (in.bad()) return fail("read failed");
    return bytes;
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("read failed");
  }
}

}  // namespace zov::platform
