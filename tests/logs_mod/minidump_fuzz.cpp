// libFuzzer target: the minidump reader on arbitrary bytes must answer or
// refuse, never read outside the buffer. Built and run by scripts/fuzz minidump.
#include <cstddef>
#include <cstdint>
#include <span>

#include "logs_mod/minidump_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::logs;
  auto reader = MinidumpReader::open(std::span<const std::uint8_t>(data, size));
  if (!reader) return 0;
  const auto info = reader->system_info();
  if (info) {
    (void)os_display_name(*info);
    (void)cpu_display_name(*info);
  }
  if (const auto ex = reader->exception()) {
    (void)crash_reason_text(*ex, info);
    (void)format_crash_address(crash_address(*ex, info));
  }
  (void)reader->thread_count();
  if (const auto modules = reader->modules()) {
    std::size_t total = 0;
    for (const auto& m : *modules)
      if (m.path) total += m.path->size();
    (void)total;
  }
  return 0;
}
