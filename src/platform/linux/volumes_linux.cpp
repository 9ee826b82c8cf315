#include <sstream>
#include <string>

#include "platform/linux/proc_text.hpp"
#include "platform/volumes.hpp"

namespace zov::platform {
namespace {

// Mount table fields escape space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape cut short by the end of the string is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
      // For "\040" this is 0 | 4 << 3 | 0 = 32, a space.
      out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::filesystem::path> mount_points() {
  std::vector<std::filesystem::path> out;
  // Thousands of mounts (containers) stay far below the cap.
  const auto text = linux_detail::read_text_file("/proc/self/mountinfo", 16u << 20);
  if (!text) return out;
  linux_detail::LineReader lines(*text);
  std::string_view line;
  while (lines.next(line)) {
    std::istringstream fields{std::string(line)};
    std::string id, parent, devno, root, point;
    if (fields >> id >> parent >> devno >> root >> point) out.emplace_back(unescape(point));
  }
  return out;
}

}  // namespace zov::platform
