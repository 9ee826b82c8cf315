/*
 * Turns the path of one dump file into a DumpAnalysis. The path text is first mapped to a host
 * path that must be a regular file; then its first eight bytes pick one of two routes. A kernel
 * signature gets fixed texts and ends there, while anything else goes to MinidumpReader over a
 * memory mapping of the file. A file that cannot be found, mapped or parsed is returned as a
 * failure, whereas a stream the minidump lacks only leaves a placeholder or zero in its field.
 */
#include "logs_mod/dump_analysis.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <system_error>

#include "common/text.hpp"
#include "logs_mod/minidump_reader.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/mapped_file.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::logs {
namespace {

constexpr const char* kKernelNote =
    "이 파일은 Windows 커널 BSOD(PAGEDUMP) 형식입니다. Stop Code 및 조치 안내는 위의 '자동 진단 및 해결방안 가이드'와 "
    "이벤트 로그(BugCheck 1001)에서 바로 확인할 수 있으며, 드라이버 스택 정밀 심볼 디버깅이 필요한 경우 WinDbg로 열 수 "
    "있습니다.";

}  // namespace

std::string last_path_component(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  // Trailing separators are gone by now, so "C:\Dumps\a.dmp\" gives "a.dmp". A path of separators
  // only is empty here and gives an empty name.
  const auto cut = path.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // "C:" alone, or ".." has no file name.
  if (name == "." || name == ".." || (name.size() == 2 && name[1] == ':')) return {};
  return text::to_valid_utf8(name);
}

namespace {

// A drive path (C:\Windows\Minidump\x.dmp, as the dump listing writes it) is
// read where the platform keeps that drive; any other path is read as it is.
std::filesystem::path dump_host_path(std::string_view path_text) {
  // The cast matters because isalpha is undefined for a negative char, which a UTF-8 byte can be.
  // "C:x.dmp" has no separator after the colon and so is not taken as a drive path.
  const bool drive_path = path_text.size() >= 3 && std::isalpha(static_cast<unsigned char>(path_text[0])) &&
                          path_text[1] == ':' && (path_text[2] == '\\' || path_text[2] == '/');
  return drive_path ? platform::map_windows_path(path_text) : platform::fs::path_from_text(path_text);
}

}  // namespace

Result<DumpAnalysis> inspect_dump_file(std::string_view path_text) {
  const auto path = dump_host_path(path_text);
  std::error_code ec;
  if (path_text.empty() || !std::filesystem::is_regular_file(path, ec))
    return fail(fmt::format("덤프 파일을 찾을 수 없습니다: {}", path_text));

  DumpAnalysis a;
  a.path = std::string(path_text);
  a.file_name = last_path_component(path_text);
  if (a.file_name.empty()) a.file_name = a.path;
  const auto size = std::filesystem::file_size(path, ec);
  // A size that cannot be read is shown as 0 and does not stop the analysis.
  a.size_bytes = ec ? 0 : static_cast<std::uint64_t>(size);

  std::array<char, 8> head{};
  // The result is dropped on purpose: head starts zeroed, so a file that cannot be opened here
  // matches neither signature and reaches the mapping below, whose error is reported.
  if (auto in = platform::SharedReadFile::open(path)) (void)in.value().read_full(head.data(), head.size());
  const std::string_view magic(head.data(), head.size());
  if (magic == "PAGEDUMP" || magic == "PAGEDU64") {
    a.dump_kind = "커널 BSOD 덤프 (PAGEDUMP)";
    a.os_info = "Windows Kernel Memory Dump";
    a.cpu_info = "-";
    a.crash_reason = "커널 모드 블루스크린 덤프";
    a.crash_address = "-";
    a.thread_count = 0;
    a.note = kKernelNote;
    return a;
  }

  auto mapped = platform::MappedFile::open(path);
  if (!mapped) return fail(fmt::format("덤프 파싱 실패: 파일을 열 수 없습니다: {}", mapped.error()));
  // The reader is built over the mapping's bytes, so keep `mapped` alive for as long as the reader
  // is used.
  auto reader = MinidumpReader::open(mapped->bytes());
  if (!reader) return fail(fmt::format("덤프 파싱 실패: {}", reader.error()));

  a.dump_kind = "사용자 모드 미니덤프 (MDMP 정밀 분석)";
  const auto info = reader->system_info();
  a.os_info = info ? os_display_name(*info) : "Unknown OS";
  a.cpu_info = info ? cpu_display_name(*info) : "Unknown CPU";
  if (const auto ex = reader->exception()) {
    a.crash_reason = crash_reason_text(*ex, info);
    a.crash_address = format_crash_address(crash_address(*ex, info));
  } else {
    a.crash_reason = "예외 스트림 없음 (수동/상태 덤프)";
    a.crash_address = "-";
  }
  a.thread_count = reader->thread_count().value_or(0);
  if (auto modules = reader->modules()) {
    for (const auto& m : *modules) {
      // The limit counts names already kept, so modules without a path or a usable name do not use
      // up any of the 15 places.
      if (a.modules.size() >= kMaxDumpModules) break;
      if (!m.path) continue;
      std::string name = last_path_component(*m.path);
      if (name.empty()) continue;
      a.modules.push_back(std::move(name));
    }
  }
  a.note = std::nullopt;
  return a;
}

}  // namespace zov::logs
