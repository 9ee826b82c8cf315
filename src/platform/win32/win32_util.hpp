// Helpers shared by the Win32 implementations: UTF-8 <-> UTF-16 for the W
// functions, the system's own words for an error code, owned handles.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace zov::platform::win32util {

// UTF-8 to UTF-16 (ill-formed input repaired first), ready for a W function.
std::wstring widen(std::string_view utf8);
// UTF-16 from Windows to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string narrow(std::wstring_view utf16);
std::string narrow(const wchar_t* utf16, std::size_t units);

// FormatMessageW's text for a Win32 error or an HRESULT, without the trailing
// line break, followed by the code; only the code when Windows has no text.
std::string error_text(DWORD code);
// The system's own text for an error code (from `module` first when given),
// in the user's display language where Windows has it, else in whatever
// language it has; trimmed, on one line. Empty when there is none.
std::string system_message(DWORD code, HMODULE module = nullptr);
// The same in `language` where Windows has it, else the language-neutral
// search (the thread's, the user's, the system's language, then English).
std::string system_message_in(DWORD code, HMODULE module, LANGID language);
std::string hresult_text(HRESULT hr);
inline std::string last_error_text() { return error_text(GetLastError()); }

// The one byte (at 2^62, far past any file's data, so no read or write ever
// meets it) whose lock marks a file as being written by a recorder.
inline constexpr DWORD kWriterLockOffsetHigh = 0x40000000;

// A kernel handle closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }
  HANDLE* out() {
    reset();
    return &h_;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace zov::platform::win32util
