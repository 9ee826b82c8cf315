// A reader of user-mode minidumps ("MDMP") from the published layout: the
// header, the stream directory and four streams (thread list, module list,
// exception, system information). It reads bytes of a mapped file and checks
// every offset and length against the end of the file: a stream, an entry
// or a name that does not lie wholly inside the file counts as missing.
// Nothing is copied except what the answers need.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zov::logs {

// Stream types of the directory.
inline constexpr std::uint32_t kThreadListStream = 3;
inline constexpr std::uint32_t kModuleListStream = 4;
inline constexpr std::uint32_t kExceptionStream = 6;
inline constexpr std::uint32_t kSystemInfoStream = 7;

inline constexpr std::uint32_t kMinidumpSignature = 0x504D444D;  // "MDMP"

struct DumpSystemInfo {
  std::uint16_t processor_architecture = 0;
  std::uint8_t processor_count = 0;
  std::uint8_t product_type = 0;
  std::uint32_t major_version = 0;
  std::uint32_t minor_version = 0;
  std::uint32_t build_number = 0;
  std::uint32_t platform_id = 0;
};

struct DumpException {
  std::uint32_t thread_id = 0;
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uint64_t address = 0;
  std::vector<std::uint64_t> parameters;  // at most 15
};

struct DumpModule {
  std::uint64_t base = 0;
  std::uint32_t size = 0;
  // The code file's path as the dump holds it (UTF-16, unpaired surrogates
  // replaced); none when its name lies outside the file.
  std::optional<std::string> path;
};

class MinidumpReader {
 public:
  // Refuses what is not a minidump: shorter than its header, or without the
  // signature. The bytes must outlive the reader.
  static Result<MinidumpReader> open(std::span<const std::uint8_t> bytes);

  std::optional<DumpSystemInfo> system_info() const;
  std::optional<DumpException> exception() const;
  // The threads of the thread list; none without a readable list.
  std::optional<std::uint32_t> thread_count() const;
  // The modules in ascending load-address order (stable for equal bases);
  // none without a readable list.
  std::optional<std::vector<DumpModule>> modules() const;

 private:
  struct Location {
    std::uint32_t size = 0;
    std::uint32_t rva = 0;
  };
  explicit MinidumpReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<Location> stream(std::uint32_t type) const;

  std::span<const std::uint8_t> bytes_;
  std::vector<std::pair<std::uint32_t, Location>> directory_;
};

// Display names. The operating system from the platform, version, build and
// product type; the processor architecture; the exception by its Windows
// code name, with the access kind and data address of an access violation.
std::string os_display_name(const DumpSystemInfo& info);
std::string cpu_display_name(const DumpSystemInfo& info);
std::string crash_reason_text(const DumpException& ex, const std::optional<DumpSystemInfo>& info);

// The crash address: the exception record's ExceptionAddress, the address of
// the instruction that raised the exception (not the data address an access
// violation touched; that one is in the reason text). For 32-bit processors
// (x86, ARM) only the low 32 bits count, since some writers sign-extend the
// field. Written "0x" and 16 upper-case hexadecimal digits.
std::uint64_t crash_address(const DumpException& ex, const std::optional<DumpSystemInfo>& info);
std::string format_crash_address(std::uint64_t address);

}  // namespace zov::logs
