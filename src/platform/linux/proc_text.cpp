#include "platform/linux/proc_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "common/text.hpp"
#include "platform/linux/unique_fd.hpp"

namespace zov::platform::linux_detail {

// A read that fails midway also gives none, so partial text is not mistaken for the whole; text
// over `limit` is cut without notice.
std::optional<std::string> read_text_file(const std::string& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  char buf[8192];
  while (out.size() < limit) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  // The last chunk can overshoot: with a limit of 4096, one read may bring 8192 bytes.
  if (out.size() > limit) out.resize(limit);
  return out;
}

long read_small_at(int dir_fd, const char* relative, char* buf, std::size_t cap) {
  UniqueFd fd(::openat(dir_fd, relative, O_RDONLY | O_CLOEXEC));
  if (!fd) return -1;
  std::size_t total = 0;
  while (total < cap) {
    ssize_t n = ::read(fd.get(), buf + total, cap - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total < cap) break;  // short of the buffer: that was all of it
  }
  return static_cast<long>(total);
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole view must be digits that fit: "42" gives 42, while "42kB", "-1", "max" and an empty
  // view give none.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Gives an empty view when no field is left. `pos` must not lie beyond the end of `s`, or substr
// throws.
std::string_view next_field(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n')) ++pos;
  std::size_t start = pos;
  while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '\n') ++pos;
  return s.substr(start, pos - start);
}

std::optional<std::uint64_t> meminfo_value(std::string_view text, std::string_view key) {
  LineReader lines(text);
  std::string_view line;
  while (lines.next(line)) {
    // The colon must follow the key directly, so "Mem" does not match "MemTotal:"; the size test
    // keeps that index inside the line.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      std::size_t pos = key.size() + 1;
      return parse_u64(next_field(line, pos));
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_first_line(const std::string& path) {
  auto text = read_text_file(path, 4096);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  // Without a line feed, find gives npos and the whole text stays. An empty file gives an empty
  // string, not none.
  s = s.substr(0, s.find('\n'));
  return std::string(text::trim_ascii(s));
}

}  // namespace zov::platform::linux_detail
