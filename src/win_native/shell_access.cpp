#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/shell_exec.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

// A path with a NUL inside would be checked up to the NUL by the system but
// handed on whole: it names no file.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Status shell_execute(std::string_view verb, std::string_view file, std::string_view params) {
  if (has_nul(file) || has_nul(verb)) return fail("ShellExecuteW 실행 실패 (코드 2)");
  const long code = platform::shell_execute(std::string(verb), std::string(file), std::string(params));
  if (code <= 32) return fail(fmt::format("ShellExecuteW 실행 실패 (코드 {})", code));
  return ok_status();
}

Status open_in_explorer(std::string_view path) {
  if (path.empty() || has_nul(path)) return fail(fmt::format("경로를 찾을 수 없습니다: {}", path));
  const std::filesystem::path p{std::string(path)};
  std::error_code ec;
  const auto status = std::filesystem::status(p, ec);  // follows links
  if (ec || !std::filesystem::exists(status)) return fail(fmt::format("경로를 찾을 수 없습니다: {}", path));
  auto shown = platform::show_in_file_manager(p, std::filesystem::is_regular_file(status));
  if (!shown) return fail(fmt::format("탐색기 열기 실패: {}", shown.error()));
  return ok_status();
}

}  // namespace zov::win_native
