/*
 * Converts text between UTF-8 and UTF-16 for the W functions and turns error codes into readable
 * messages. error_text and hresult_text take their wording from system_message, which asks
 * system_message_in for the user's display language; both add the number, so a code without any
 * text can still be identified.
 */
#include "platform/win32/win32_util.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace zov::platform::win32util {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

std::wstring widen(std::string_view utf8) {
  std::u16string u = text::utf8_to_utf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* utf16, std::size_t units) {
  // The cast only relabels the units, which the size check above allows; the count is passed on,
  // so the text needs no terminator.
  return text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16), units));
}

std::string narrow(std::wstring_view utf16) { return narrow(utf16.data(), utf16.size()); }

namespace {

std::string format_message(DWORD code, HMODULE module, DWORD language) {
  wchar_t* buf = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_MAX_WIDTH_MASK | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in buf, hence the cast of
  // &buf; that buffer must go back through LocalFree.
  const DWORD n = FormatMessageW(flags, module, code, language, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (n > 0 && buf != nullptr) out = std::string(text::trim(narrow(buf, n)));
  if (buf != nullptr) LocalFree(buf);
  return out;
}

std::string format_message(DWORD code) { return system_message(code); }

}  // namespace

std::string system_message_in(DWORD code, HMODULE module, LANGID language) {
  std::string text = format_message(code, module, language);
  if (text.empty()) text = format_message(code, module, 0);
  return text;
}

std::string system_message(DWORD code, HMODULE module) {
  // The display language the user chose (a Korean Windows: Korean); the
  // language-neutral search when the system has no text in it.
  return system_message_in(code, module, GetUserDefaultUILanguage());
}

std::string error_text(DWORD code) {
  std::string msg = format_message(code);
  if (msg.empty()) return fmt::format("Win32 error {}", code);
  return fmt::format("{} (Win32 error {})", msg, code);
}

std::string hresult_text(HRESULT hr) {
  // HRESULT is signed; as unsigned, access denied prints as 0x80070005 and not as a negative
  // number.
  const auto code = static_cast<unsigned long>(hr);
  std::string msg = format_message(code);
  if (msg.empty()) return fmt::format("HRESULT 0x{:08X}", code);
  return fmt::format("{} (HRESULT 0x{:08X})", msg, code);
}

}  // namespace zov::platform::win32util
