// ShellExecuteW and Explorer. ShellExecuteW may use COM on the calling
// thread, so that thread joins an apartment for the call when it has none.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/shell_exec.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

using win32util::widen;

namespace {

class ComApartment {
 public:
  explicit ComApartment(DWORD model) {
    const HRESULT hr = CoInitializeEx(nullptr, model | COINIT_DISABLE_OLE1DDE);
    joined_ = SUCCEEDED(hr);  // RPC_E_CHANGED_MODE: the thread already has one
  }
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_ = false;
};

std::wstring windows_dir() {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return L"C:\\Windows";
  return std::wstring(buf, n);
}

}  // namespace

long shell_execute(const std::string& verb, const std::string& file, const std::string& params) {
  ComApartment com(COINIT_APARTMENTTHREADED);
  const std::wstring wverb = widen(verb), wfile = widen(file), wparams = widen(params);
  const HINSTANCE rc = ShellExecuteW(nullptr, verb.empty() ? nullptr : wverb.c_str(), wfile.c_str(),
                                     params.empty() ? nullptr : wparams.c_str(), nullptr, SW_SHOWNORMAL);
  return static_cast<long>(reinterpret_cast<INT_PTR>(rc));
}

Status show_in_file_manager(const std::filesystem::path& path, bool select_file) {
  // Explorer from the Windows folder, never one found on PATH or in the
  // working folder.
  const std::wstring explorer = windows_dir() + L"\\explorer.exe";
  const std::string target = path_to_text(path);
  const std::string arg = select_file ? "/select," + target : target;
  const std::wstring line = widen(windows_command_line(win32util::narrow(explorer), {arg}));
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(explorer.c_str(), buf.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                      nullptr, &si, &pi))
    return fail(win32util::last_error_text());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok_status();
}

}  // namespace zov::platform
