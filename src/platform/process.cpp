// What both systems' launchers share: the cap on captured output and the
// time-out sentence.
#include "platform/process.hpp"

#include <fmt/format.h>

namespace zov::platform {

void trim_captured(std::string& sink, std::size_t limit) {
  if (sink.size() <= limit) return;
  std::size_t drop = sink.size() - limit;
  if (drop % 2 != 0) ++drop;
  sink.erase(0, drop);
}

void append_captured(std::string& sink, std::string_view block, std::size_t limit) {
  sink.append(block);
  // Trimmed only once twice the limit is held, so appending stays linear.
  if (sink.size() > limit * 2) trim_captured(sink, limit);
}

std::string captured_timeout_text(std::string_view program, std::chrono::milliseconds timeout) {
  return fmt::format("{}: 제한 시간 {}ms 안에 끝나지 않아 중지했습니다", program, timeout.count());
}

}  // namespace zov::platform
