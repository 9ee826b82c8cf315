// The system's error texts where the program puts them into its sentences:
// the user's display language first, a sensible text when Windows has none
// in it, the bare code when it has none at all.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {
namespace {

using win32util::system_message;
using win32util::system_message_in;

bool one_trimmed_line(const std::string& s) {
  return !s.empty() && s.find_first_of("\r\n") == std::string::npos && s.front() != ' ' && s.back() != ' ';
}

// Holds a Hangul syllable (lead bytes 0xEA to 0xED in UTF-8).
bool has_hangul(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0xEA && static_cast<unsigned char>(c) <= 0xED) return true;
  return false;
}

TEST(SystemMessage, AKnownCodeHasOneTrimmedLineInTheUsersLanguage) {
  for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_DIR_NOT_EMPTY}}) {
    const std::string text = system_message(code);
    std::printf("user language %04x, code %lu: %s\n", GetUserDefaultUILanguage(), code, text.c_str());
    EXPECT_TRUE(one_trimmed_line(text)) << code << ": [" << text << "]";
    EXPECT_EQ(text, system_message_in(code, nullptr, GetUserDefaultUILanguage())) << code;
    EXPECT_EQ(fs::os_error_text(static_cast<int>(code)), text + " (os error " + std::to_string(code) + ")");
    EXPECT_EQ(win32util::error_text(code), text + " (Win32 error " + std::to_string(code) + ")");
  }
}

TEST(SystemMessage, ALanguageWindowsHasNoTextInFallsBackToTheNeutralSearch) {
  // Korean, and a language no message table carries (Divehi, sublanguage 0x3F).
  const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
  const LANGID none = MAKELANGID(0x65, 0x3F);
  const std::string neutral = system_message_in(ERROR_FILE_NOT_FOUND, nullptr, 0);
  ASSERT_TRUE(one_trimmed_line(neutral)) << neutral;
  EXPECT_EQ(system_message_in(ERROR_FILE_NOT_FOUND, nullptr, none), neutral);
  const std::string in_korean = system_message_in(ERROR_FILE_NOT_FOUND, nullptr, korean);
  std::printf("Korean: %s\nneutral: %s\n", in_korean.c_str(), neutral.c_str());
  EXPECT_TRUE(one_trimmed_line(in_korean)) << in_korean;
  // Wine carries Korean message texts (a Windows without the Korean language
  // gives the neutral text, which the fallback above covers).
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    EXPECT_NE(in_korean, neutral);
    EXPECT_TRUE(has_hangul(in_korean)) << in_korean;
  }
}

TEST(SystemMessage, ACodeWithoutTextLeavesTheCodeAlone) {
  const DWORD unknown = 0x2000BEEF;  // a customer code no table carries
  EXPECT_EQ(system_message(unknown), "");
  EXPECT_EQ(win32util::error_text(unknown), "Win32 error " + std::to_string(unknown));
  EXPECT_EQ(fs::os_error_text(static_cast<int>(unknown)), "Unknown error (os error " + std::to_string(static_cast<int>(unknown)) + ")");
}

TEST(SystemMessage, AModulesOwnTableComesFirstAndTheSystemsAfterIt) {
  HMODULE winhttp = LoadLibraryW(L"winhttp.dll");
  ASSERT_NE(winhttp, nullptr);
  // 12002 is WinHTTP's time-out; the system table knows ERROR_FILE_NOT_FOUND.
  const std::string own = system_message(12002, winhttp);
  std::printf("winhttp 12002: [%s]\n", own.c_str());
  if (!own.empty()) EXPECT_TRUE(one_trimmed_line(own)) << own;
  EXPECT_EQ(system_message(ERROR_FILE_NOT_FOUND, winhttp), system_message(ERROR_FILE_NOT_FOUND));
  FreeLibrary(winhttp);
}

}  // namespace
}  // namespace zov::platform
