/*
 * Decodes the bytes of a minidump into system, exception, thread and module records and turns
 * those records into display text. open() checks the size and signature and copies the directory;
 * the queries then find their stream through stream(), which hands out a location only if it lies
 * inside the bytes. A query compares the stream's size with the fixed layout before it reads
 * fields at fixed offsets, because the little-endian helpers check nothing themselves. The text
 * functions work on the decoded records and need no reader. Where system information is missing,
 * they treat the dump as a 64-bit Windows one.
 */
#include "logs_mod/minidump_reader.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/text.hpp"

namespace zov::logs {
namespace {

// Sizes of the published structures.
constexpr std::size_t kHeaderSize = 32;
// Three 32-bit values: stream type, size and file offset.
constexpr std::size_t kDirectoryEntrySize = 12;
constexpr std::size_t kThreadSize = 48;
// The stride between modules in the file. It is not a multiple of 8, so a C++ struct with 8-byte
// alignment could be padded to 112 and would step wrongly through the list.
constexpr std::size_t kModuleSize = 108;
constexpr std::size_t kExceptionStreamSize = 168;
constexpr std::size_t kSystemInfoSize = 32;  // the fields read, before CPU_INFORMATION
// The exception record has room for this many 8-byte values.
constexpr std::uint32_t kMaxExceptionParameters = 15;

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  // Subtracting after the first test avoids the sum offset + length, which could wrap. With size
  // 100, offset 96 and length 8, the first test passes and 8 <= 4 fails.
  return offset <= size && length <= size - offset;
}

// The caller must have checked that the bytes exist; this applies to u32 and u64 too. Bytes 34 12
// give 0x1234.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

// A MINIDUMP_STRING: a byte length, then that many bytes of UTF-16LE.
std::optional<std::string> read_string(std::span<const std::uint8_t> b, std::uint32_t rva) {
  if (!fits(b.size(), rva, 4)) return std::nullopt;
  const std::uint32_t length = u32(b, rva);
  // An odd byte length cannot be UTF-16. The sum is made in 64 bits, so an rva near the top of the
  // 32-bit range does not wrap and pass. A length of zero is valid and gives an empty path, which
  // differs from none.
  if (length % 2 != 0 || !fits(b.size(), std::uint64_t{rva} + 4, length)) return std::nullopt;
  std::u16string units(length / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(u16(b, rva + 4 + 2 * i));
  return text::utf16_to_utf8(units);
}

// Without system information the answer is no, so addresses keep their full 64 bits.
bool is_32_bit(const std::optional<DumpSystemInfo>& info) {
  return info && (info->processor_architecture == 0 || info->processor_architecture == 5);
}

// Minidumps written by Breakpad and Crashpad name other systems here.
bool is_windows(const std::optional<DumpSystemInfo>& info) {
  // A dump without system information counts as Windows, which lets its exception codes be named.
  return !info || info->platform_id <= 2;
}

// Returns null for a code without a name. The two entries that carry the code in their own text
// depend on crash_reason_text, which looks for "(0x" before it appends the number.
const char* exception_name(std::uint32_t code) {
  switch (code) {
    case 0xC0000005: return "EXCEPTION_ACCESS_VIOLATION";
    case 0xC0000006: return "EXCEPTION_IN_PAGE_ERROR";
    case 0xC0000008: return "EXCEPTION_INVALID_HANDLE";
    case 0xC000001D: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case 0xC0000025: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC0000026: return "EXCEPTION_INVALID_DISPOSITION";
    case 0xC000008C: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D: return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case 0xC000008E: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case 0xC000008F: return "EXCEPTION_FLT_INEXACT_RESULT";
    case 0xC0000090: return "EXCEPTION_FLT_INVALID_OPERATION";
    case 0xC0000091: return "EXCEPTION_FLT_OVERFLOW";
    case 0xC0000092: return "EXCEPTION_FLT_STACK_CHECK";
    case 0xC0000093: return "EXCEPTION_FLT_UNDERFLOW";
    case 0xC0000094: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case 0xC0000095: return "EXCEPTION_INT_OVERFLOW";
    case 0xC0000096: return "EXCEPTION_PRIV_INSTRUCTION";
    case 0xC00000FD: return "EXCEPTION_STACK_OVERFLOW";
    case 0xC0000135: return "STATUS_DLL_NOT_FOUND";
    case 0xC0000142: return "STATUS_DLL_INIT_FAILED";
    case 0xC0000374: return "STATUS_HEAP_CORRUPTION";
    case 0xC0000409: return "STATUS_STACK_BUFFER_OVERRUN";
    case 0xC0000417: return "STATUS_INVALID_CRUNTIME_PARAMETER";
    case 0xC0000602: return "STATUS_FAIL_FAST_EXCEPTION";
    case 0x80000002: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case 0x80000003: return "EXCEPTION_BREAKPOINT";
    case 0x80000004: return "EXCEPTION_SINGLE_STEP";
    case 0x80000001: return "EXCEPTION_GUARD_PAGE";
    case 0xE06D7363: return "C++ 예외 (0xE06D7363)";
    case 0xCFFFFFFF: return "응용 프로그램 응답 없음 (0xCFFFFFFF)";
    default: return nullptr;
  }
}

}  // namespace

// A directory with no entries is no error here: the reader opens and its queries return none.
Result<MinidumpReader> MinidumpReader::open(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize)
    return fail(fmt::format("미니덤프 헤더보다 짧은 파일입니다 ({} 바이트)", bytes.size()));
  if (u32(bytes, 0) != kMinidumpSignature) return fail("MDMP 서명이 없습니다 (미니덤프 파일이 아닙니다)");
  MinidumpReader r(bytes);
  const std::uint32_t count = u32(bytes, 8);
  const std::uint32_t dir = u32(bytes, 12);
  // The entries that lie inside the file; a truncated directory keeps the
  // ones before the cut.
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry 2 of a directory at offset 32 starts at 32 + 2 * 12 = 56, so the file needs at least
    // 68 bytes to hold it. The offsets only grow, so stopping at the first entry that does not fit
    // loses none, and a huge count ends with the file.
    const std::uint64_t at = std::uint64_t{dir} + std::uint64_t{i} * kDirectoryEntrySize;
    if (!fits(bytes.size(), at, kDirectoryEntrySize)) break;
    const auto a = static_cast<std::size_t>(at);
    // The entry stores size before rva, the same order as the members of Location.
    r.directory_.emplace_back(u32(bytes, a), Location{u32(bytes, a + 4), u32(bytes, a + 8)});
  }
  return r;
}

// Checks the position only. A caller still has to compare the size with what it is about to read.
std::optional<MinidumpReader::Location> MinidumpReader::stream(std::uint32_t type) const {
  for (const auto& [t, loc] : directory_) {
    if (t != type) continue;
    // The first stream of a type counts; one outside the file is missing.
    if (!fits(bytes_.size(), loc.rva, loc.size)) return std::nullopt;
    return loc;
  }
  return std::nullopt;
}

std::optional<DumpSystemInfo> MinidumpReader::system_info() const {
  const auto loc = stream(kSystemInfoStream);
  if (!loc || loc->size < kSystemInfoSize) return std::nullopt;
  const std::size_t at = loc->rva;
  DumpSystemInfo s;
  s.processor_architecture = u16(bytes_, at);
  // The two 16-bit fields between the architecture and this byte are skipped.
  s.processor_count = bytes_[at + 6];
  s.product_type = bytes_[at + 7];
  s.major_version = u32(bytes_, at + 8);
  s.minor_version = u32(bytes_, at + 12);
  s.build_number = u32(bytes_, at + 16);
  s.platform_id = u32(bytes_, at + 20);
  return s;
}

std::optional<DumpException> MinidumpReader::exception() const {
  const auto loc = stream(kExceptionStream);
  if (!loc || loc->size < kExceptionStreamSize) return std::nullopt;
  const std::size_t at = loc->rva;
  DumpException e;
  e.thread_id = u32(bytes_, at);
  e.code = u32(bytes_, at + 8);
  e.flags = u32(bytes_, at + 12);
  e.address = u64(bytes_, at + 24);
  // The count comes from the file and is capped so the reads stay in the stream: 15 parameters end
  // at 40 + 15 * 8 = 160 of its 168 bytes.
  const std::uint32_t n = std::min(u32(bytes_, at + 32), kMaxExceptionParameters);
  for (std::uint32_t i = 0; i < n; ++i) e.parameters.push_back(u64(bytes_, at + 40 + 8 * i));
  return e;
}

std::optional<std::uint32_t> MinidumpReader::thread_count() const {
  const auto loc = stream(kThreadListStream);
  if (!loc || loc->size < 4) return std::nullopt;
  const std::uint32_t n = u32(bytes_, loc->rva);
  // The product is made in 64 bits so a large count cannot wrap. For a stream of 100 bytes, 2
  // threads need 96 and pass, while 3 need 144 and give none.
  if (std::uint64_t{n} * kThreadSize > loc->size - 4) return std::nullopt;
  return n;
}

std::optional<std::vector<DumpModule>> MinidumpReader::modules() const {
  const auto loc = stream(kModuleListStream);
  if (!loc || loc->size < 4) return std::nullopt;
  const std::uint32_t n = u32(bytes_, loc->rva);
  // Tested before reserve(), so a wrong count cannot request memory for more modules than the
  // stream has room for.
  if (std::uint64_t{n} * kModuleSize > loc->size - 4) return std::nullopt;
  std::vector<DumpModule> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = loc->rva + 4 + std::size_t{i} * kModuleSize;
    DumpModule m;
    m.base = u64(bytes_, at);
    m.size = u32(bytes_, at + 8);
    // The name is stored elsewhere in the file and found by its offset, so it is read from the
    // whole buffer and not from this stream. An unreadable name empties this path alone; the
    // module stays in the list.
    m.path = read_string(bytes_, u32(bytes_, at + 20));
    out.push_back(std::move(m));
  }
  std::stable_sort(out.begin(), out.end(), [](const DumpModule& a, const DumpModule& b) { return a.base < b.base; });
  return out;
}

std::string os_display_name(const DumpSystemInfo& s) {
  const std::string version = fmt::format("{}.{}.{}", s.major_version, s.minor_version, s.build_number);
  switch (s.platform_id) {
    case 2: break;  // VER_PLATFORM_WIN32_NT
    case 0x8000: return fmt::format("Unix ({})", version);
    case 0x8101: return fmt::format("macOS ({})", version);
    case 0x8102: return fmt::format("iOS ({})", version);
    case 0x8201: return fmt::format("Linux ({})", version);
    case 0x8202: return fmt::format("Solaris ({})", version);
    case 0x8203: return fmt::format("Android ({})", version);
    default: return fmt::format("Unknown OS (플랫폼 {}, {})", s.platform_id, version);
  }
  // Product type 1 is a workstation; other values are taken as a server.
  const bool workstation = s.product_type == 1;
  std::string name;
  if (s.major_version == 10 && s.minor_version == 0) {
    // Windows 11 still reports version 10.0, so the build number separates the two: 22631 gives
    // "Windows 11 (NT 10.0.22631)" and 19045 gives "Windows 10 (NT 10.0.19045)".
    if (workstation) name = s.build_number >= 22000 ? "Windows 11" : "Windows 10";
    else name = "Windows Server";
  } else if (s.major_version == 6) {
    static const char* const ws[] = {"Windows Vista", "Windows 7", "Windows 8", "Windows 8.1"};
    static const char* const sv[] = {"Windows Server 2008", "Windows Server 2008 R2", "Windows Server 2012",
                                     "Windows Server 2012 R2"};
    // The minor version is the index into both tables, which must stay aligned. Anything above 3
    // leaves the name empty and ends as "Windows NT".
    if (s.minor_version <= 3) name = workstation ? ws[s.minor_version] : sv[s.minor_version];
  } else if (s.major_version == 5) {
    name = s.minor_version == 0 ? "Windows 2000" : "Windows XP";
  }
  if (name.empty()) name = "Windows NT";
  return fmt::format("{} (NT {})", name, version);
}

std::string cpu_display_name(const DumpSystemInfo& s) {
  const char* arch = nullptr;
  switch (s.processor_architecture) {
    case 0: arch = "x86"; break;
    case 5: arch = "ARM"; break;
    case 6: arch = "IA-64"; break;
    case 9: arch = "x64 (AMD64)"; break;
    case 12: arch = "ARM64"; break;
    default: break;
  }
  const std::string name = arch ? arch : fmt::format("Unknown CPU (아키텍처 {})", s.processor_architecture);
  // A count of zero means no figure to show, so the architecture stands alone.
  if (s.processor_count == 0) return name;
  return fmt::format("{}, 논리 프로세서 {}개", name, s.processor_count);
}

std::string crash_reason_text(const DumpException& ex, const std::optional<DumpSystemInfo>& info) {
  // On other systems the same number has another meaning, so a Windows name would mislead.
  if (!is_windows(info)) return fmt::format("예외 코드 0x{:08X}", ex.code);
  const char* name = exception_name(ex.code);
  std::string text = name ? std::string(name) : fmt::format("예외 코드 0x{:08X}", ex.code);
  if (name && text.find("(0x") == std::string::npos) text += fmt::format(" (0x{:08X})", ex.code);
  // For these two codes the first parameter is the kind of access (0 read, 1 write, 8 execute) and
  // the second the data address. Parameters {1, 0x10} append a write at 0x0000000000000010;
  // another kind appends nothing.
  if ((ex.code == 0xC0000005 || ex.code == 0xC0000006) && ex.parameters.size() >= 2) {
    const char* kind = ex.parameters[0] == 0 ? "읽기" : ex.parameters[0] == 1 ? "쓰기" : ex.parameters[0] == 8 ? "실행" : nullptr;
    std::uint64_t target = ex.parameters[1];
    // Drops a sign extension: 0xFFFFFFFF80001000 becomes 0x80001000.
    if (is_32_bit(info)) target &= 0xFFFFFFFFu;
    if (kind) text += fmt::format(": {} 0x{:016X} {}", "주소", target, kind);
  }
  return text;
}

std::uint64_t crash_address(const DumpException& ex, const std::optional<DumpSystemInfo>& info) {
  return is_32_bit(info) ? (ex.address & 0xFFFFFFFFu) : ex.address;
}

std::string format_crash_address(std::uint64_t address) { return fmt::format("0x{:016X}", address); }

}  // namespace zov::logs
