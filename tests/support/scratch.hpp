// Test helpers: a temporary folder removed afterwards, and an environment
// variable set for one scope and restored after it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/text.hpp"

namespace zov::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("zov-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Windows keeps the environment in UTF-16: the value goes through the wide
// CRT calls, which also update what GetEnvironmentVariableW answers.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    old_ = get(name_);
    put(name_, value);
  }
  ~ScopedEnv() { put(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
#ifdef _WIN32
  static std::wstring wide(const std::string& utf8) {
    const std::u16string w = text::utf8_to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
  }
  static std::optional<std::string> get(const std::string& name) {
    const wchar_t* old = ::_wgetenv(wide(name).c_str());
    if (!old) return std::nullopt;
    const std::wstring_view v(old);
    return text::utf16_to_utf8(std::u16string(v.begin(), v.end()));
  }
  // An empty value removes the variable: Windows has no set-but-empty one.
  static void put(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
  }
#else
  static std::optional<std::string> get(const std::string& name) {
    if (const char* old = std::getenv(name.c_str())) return std::string(old);
    return std::nullopt;
  }
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
#endif

  std::string name_;
  std::optional<std::string> old_;
};

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An executable shell script at `p` (for programs looked up on PATH).
inline void write_script(const std::filesystem::path& p, const std::string& body) {
  write_text(p, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
}

}  // namespace zov::test
