// Small locale-free readers of the kernel's text files (/proc and /sys),
// shared by the Linux implementations. All of them tolerate missing files and
// malformed text: a reader that cannot answer gives none or an empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zov::platform::linux_detail {

// The whole file (at most `limit` bytes); none when it cannot be opened.
std::optional<std::string> read_text_file(const std::string& path, std::size_t limit = 1 << 20);
// Reads one of the kernel's small files (/proc/<pid>/stat, cmdline) relative
// to an open directory into `buf`; answers the byte count, or -1 when it
// cannot be opened or read. These files hand over their whole text in the first read: one read() when the text is
// shorter than the buffer, more only when it fills it.
long read_small_at(int dir_fd, const char* relative, char* buf, std::size_t cap);

std::optional<std::uint64_t> parse_u64(std::string_view s);
// The next white-space separated field of `s` from `pos` on (pos advanced).
std::string_view next_field(std::string_view s, std::size_t& pos);
// A "/proc/meminfo"-style line value: "MemTotal:  16318324 kB" -> 16318324.
std::optional<std::uint64_t> meminfo_value(std::string_view text, std::string_view key);

// Walks a text line by line, without the line feeds.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t eol = text_.find('\n', at_);
    if (eol == std::string_view::npos) eol = text_.size();
    line = text_.substr(at_, eol - at_);
    at_ = eol + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// First line of the file, without its line feed and trimmed.
std::optional<std::string> read_first_line(const std::string& path);

}  // namespace zov::platform::linux_detail
