// Finding programs and building command lines for CreateProcessW.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform::win32util {

namespace {

// False for a folder and also when the attributes cannot be read, so a missing path needs no
// separate check.
bool is_file(const std::wstring& path) {
  const DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The dot must come after the last separator: "C:\my.dir\tool" has no extension,
// "C:\my.dir\tool.exe" has one.
bool has_extension(std::wstring_view name) {
  const auto slash = name.find_last_of(L"\\/");
  const auto dot = name.rfind(L'.');
  return dot != std::wstring_view::npos && (slash == std::wstring_view::npos || dot > slash);
}

// The order is the preference: with both present, ".exe" wins.
constexpr const wchar_t* kExecutableExtensions[] = {L".exe", L".com"};

bool is_batch(std::wstring_view name) {
  // Guards the subtraction below, which would wrap round for shorter names.
  if (name.size() < 4) return false;
  std::wstring ext(name.substr(name.size() - 4));
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".bat" || ext == L".cmd";
}

// A name with an extension is tried only as it stands, so "tool1.2" is not looked up as
// "tool1.2.exe"; "tool" is tried as "tool.exe" and then "tool.com".
std::optional<std::wstring> find_candidate(const std::wstring& base) {
  if (has_extension(base)) {
    if (is_batch(base) || !is_file(base)) return std::nullopt;
    return base;
  }
  for (const wchar_t* ext : kExecutableExtensions)
    if (is_file(base + ext)) return base + ext;
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> resolve_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  const std::wstring w = widen(program);
  // The colon counts too, so "C:tool" is a path. Such names never fall back to PATH.
  if (w.find_first_of(L"\\/:") != std::wstring::npos) return find_candidate(w);
  const auto path = env_var("PATH");
  if (!path) return std::nullopt;
  const std::wstring dirs = widen(*path);
  std::size_t start = 0;
  // For "a;b" (length 3) `start` takes the values 0, 2 and 4, and 4 ends the loop. The last folder
  // needs no semicolon after it.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(L';', start);
    if (end == std::wstring::npos) end = dirs.size();
    std::wstring dir = dirs.substr(start, end - start);
    dir.erase(std::remove(dir.begin(), dir.end(), L'"'), dir.end());
    // Must move on before the `continue` below, or an empty entry would repeat for ever.
    start = end + 1;
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
    if (auto found = find_candidate(dir + w)) return found;
  }
  return std::nullopt;
}

// CreateProcessW may write into its command line, so it gets a private buffer and not a string's
// storage. The program goes in as the first argument.
std::vector<wchar_t> command_line_buffer(const std::wstring& program, const std::vector<std::string>& args) {
  const std::wstring line = widen(windows_command_line(narrow(program), args));
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  return buf;
}

std::optional<StartedProcess> start_process(const std::string& program, const std::vector<std::string>& args,
                                            DWORD flags, std::string& error, DWORD* error_code) {
  const auto exe = resolve_program(program);
  if (!exe) {
    error = error_text(ERROR_FILE_NOT_FOUND);
    if (error_code) *error_code = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  auto line = command_line_buffer(*exe, args);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe->c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT | flags, nullptr,
                      nullptr, &si, &pi)) {
    const DWORD code = GetLastError();
    error = error_text(code);
    if (error_code) *error_code = code;
    return std::nullopt;
  }
  CloseHandle(pi.hThread);
  return StartedProcess{pi.dwProcessId, pi.hProcess};
}

ProcThreadAttributes::ProcThreadAttributes(std::vector<HANDLE> inherit) : handles_(std::move(inherit)) {
  SIZE_T size = 0;
  // Expected to fail: it only sets `size` to the bytes needed for one attribute.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  storage_.resize(size);
  list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
    // Null tells the destructor that there is no initialised list to delete.
    list_ = nullptr;
    return;
  }
  // The list stores the address of the handle array and not a copy, so handles_ is a member and
  // must not change or go away before the list is deleted.
  if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                 handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list_);
    list_ = nullptr;
  }
}

ProcThreadAttributes::~ProcThreadAttributes() {
  if (list_) DeleteProcThreadAttributeList(list_);
}

std::optional<StartedProcess> start_process_with_input(const std::string& program,
                                                       const std::vector<std::string>& args, DWORD flags,
                                                       HANDLE input, std::string& error) {
  const auto exe = resolve_program(program);
  if (!exe) {
    error = error_text(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // TRUE makes the NUL handle inheritable. Handles named in the attribute list must be, `input`
  // included, or CreateProcessW fails.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  Handle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!nul) {
    error = last_error_text();
    return std::nullopt;
  }
  ProcThreadAttributes attrs({input, nul.get()});
  STARTUPINFOEXW si{};
  // The size is that of the extended structure, since the attribute list follows the plain part.
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = input;
  si.StartupInfo.hStdOutput = nul.get();
  si.StartupInfo.hStdError = nul.get();
  si.lpAttributeList = attrs.get();
  if (attrs.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  auto line = command_line_buffer(*exe, args);
  PROCESS_INFORMATION pi{};
  // Inheritance has to be on even with a handle list: the list narrows what is passed and does not
  // enable it.
  if (!CreateProcessW(exe->c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | flags, nullptr,
                      nullptr, &si.StartupInfo, &pi)) {
    error = last_error_text();
    return std::nullopt;
  }
  CloseHandle(pi.hThread);
  // `nul` and `attrs` are released on return; the child has its own copies of the handles by then.
  // The caller must close the process handle.
  return StartedProcess{pi.dwProcessId, pi.hProcess};
}

}  // namespace zov::platform::win32util
