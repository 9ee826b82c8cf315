// Windows environment variables on Linux: a variable that is set is used as
// it is (tests point them at temporary folders); the ones the program relies
// on fall back to their XDG counterparts.
#include <cstdlib>
#include <system_error>

#include "common/text.hpp"
#include "platform/env.hpp"

namespace zov::platform {
namespace {

std::optional<std::string> raw_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An XDG base directory variable counts only when it holds an absolute path.
std::optional<std::string> xdg_dir(const char* var, const char* home_relative) {
  if (auto v = raw_env(var); v && !v->empty() && (*v)[0] == '/') return v;
  auto home = raw_env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return (std::filesystem::path(*home) / home_relative).string();
}

std::optional<std::string> fallback(std::string_view name) {
  if (name == "LOCALAPPDATA") return xdg_dir("XDG_DATA_HOME", ".local/share");
  if (name == "APPDATA") return xdg_dir("XDG_CONFIG_HOME", ".config");
  if (name == "USERPROFILE") {
    auto home = raw_env("HOME");
    if (home && !home->empty()) return home;
    return std::nullopt;
  }
  if (name == "TEMP" || name == "TMP") {
    if (auto t = raw_env("TMPDIR"); t && !t->empty()) return t;
    return std::string("/tmp");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  auto value = raw_env(key.c_str());
  if (!value) value = fallback(name);
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> process_env_var(std::string_view name) {
  const std::string key(name);
  auto value = raw_env(key.c_str());
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

Result<std::filesystem::path> current_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  // A program whose file was replaced (an update) still runs from the old
  // inode; the kernel marks its name, the path itself is the new file.
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = p.native();
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted)) {
    text.resize(text.size() - kDeleted.size());
    return std::filesystem::path(text);
  }
  return p;
}

std::filesystem::path windows_temp_dir() { return "/tmp"; }

std::filesystem::path map_windows_path(std::string_view windows_path) {
  std::string_view rest = windows_path;
  // The long-path prefix carries no meaning once the path leaves Windows.
  if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);
  std::string out;
  if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') {
    auto drive = raw_env("ZOV_SYSTEM_DRIVE");
    if (auto test_root = system_drive_for_tests()) drive = test_root->string();
    out = (drive && !drive->empty()) ? *drive : std::string("/");
    rest.remove_prefix(2);
    while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
    if (!out.ends_with('/') && !rest.empty()) out.push_back('/');
  }
  for (char c : rest) out.push_back(c == '\\' ? '/' : c);
  return std::filesystem::path(out);
}

std::string path_to_text(const std::filesystem::path& p) { return text::to_valid_utf8(p.native()); }

}  // namespace zov::platform
