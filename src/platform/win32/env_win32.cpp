// Environment and paths on Windows: the variables as they are, paths as given.
#include <windows.h>

#include <vector>

#include "platform/env.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

using win32util::narrow;
using win32util::widen;

namespace {

// True when the UTF-16 text holds an unpaired surrogate.
bool has_lone_surrogate(std::wstring_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    // A high surrogate must have a low one right behind it: D83D DE00 is one character and both
    // units are stepped over, while D83D before a letter or at the end of the text gives true.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring wname = widen(name);
  std::vector<wchar_t> buf(256);
  for (;;) {
    // A return of 0 means either a missing variable or an empty one, and only the last error tells
    // them apart. It is cleared first so that a stale ERROR_ENVVAR_NOT_FOUND can't make an empty
    // variable look missing.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set but empty
    }
    // A value of 255 characters fits the first buffer; one of 256 returns 257, and the second
    // round then reads it.
    if (n < buf.size()) {
      const std::wstring_view value(buf.data(), n);
      if (has_lone_surrogate(value)) return std::nullopt;
      return narrow(value);
    }
    buf.resize(n);  // n counts the terminating NUL here
  }
}

std::optional<std::string> process_env_var(std::string_view name) { return env_var(name); }

Result<std::filesystem::path> current_exe() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fail(win32util::last_error_text());
    if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
    // Truncated: the path fills the whole buffer.
    if (buf.size() >= 32768) return fail(win32util::error_text(ERROR_INSUFFICIENT_BUFFER));
    // The sizes run 260, 520 and so on up to 33280, where the check above ends the search.
    buf.resize(buf.size() * 2);
  }
}

std::filesystem::path windows_temp_dir() { return std::filesystem::path(L"C:\\Windows\\Temp"); }

std::filesystem::path map_windows_path(std::string_view windows_path) {
  if (auto test_root = system_drive_for_tests()) {
    std::string_view rest = windows_path;
    if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);
    if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') {
      // With a test root, "\\?\C:\Windows\Temp" becomes "Windows\Temp" under that root. The
      // leading separators must go, because joining a rooted path would discard the root's
      // folders. Other drives and shares pass through unchanged.
      rest.remove_prefix(2);
      while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
      return *test_root / std::filesystem::path(widen(rest));
    }
  }
  return std::filesystem::path(widen(windows_path));
}

std::string path_to_text(const std::filesystem::path& p) { return narrow(p.native()); }

}  // namespace zov::platform
