// The analysis of one crash dump file: a kernel memory dump gets a fixed
// description; a user-mode minidump is read from a memory mapping of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"

namespace zov::logs {

inline constexpr std::size_t kMaxDumpModules = 15;

struct DumpAnalysis {
  std::string file_name;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string dump_kind;
  std::string os_info;
  std::string cpu_info;
  std::string crash_reason;
  std::string crash_address;
  std::uint64_t thread_count = 0;
  std::vector<std::string> modules;
  std::optional<std::string> note;
  static constexpr auto fields() {
    using R = DumpAnalysis;
    return rec::table("DumpAnalysis", rec::field("fileName", &R::file_name), rec::field("path", &R::path),
                      rec::field("sizeBytes", &R::size_bytes), rec::field("dumpKind", &R::dump_kind),
                      rec::field("osInfo", &R::os_info), rec::field("cpuInfo", &R::cpu_info),
                      rec::field("crashReason", &R::crash_reason), rec::field("crashAddress", &R::crash_address),
                      rec::field("threadCount", &R::thread_count), rec::field("modules", &R::modules),
                      rec::field("note", &R::note));
  }
};

// Blocking; run on a worker. Fails with "덤프 파일을 찾을 수 없습니다: {}"
// when `path` names no file (nothing, or a folder) and "덤프 파싱 실패: {}"
// when the file is neither a kernel dump nor a minidump.
Result<DumpAnalysis> inspect_dump_file(std::string_view path);

// The last component of a Windows or host path ('\' and '/' both separate);
// empty when there is none.
std::string last_path_component(std::string_view path);

}  // namespace zov::logs
