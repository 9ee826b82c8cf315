// The installer goes through the shell, not CreateProcessW: a setup program
// whose manifest (or Windows' installer detection) asks for elevation then
// gets the consent prompt, where CreateProcessW fails with error 740.
// ShellExecuteExW may use COM on the calling thread, so the thread joins an
// apartment for the call when it has none.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/env.hpp"
#include "platform/installer.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

Status start_installer(const std::filesystem::path& installer) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const bool joined = SUCCEEDED(hr);
  const std::wstring file = installer.wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process handle only to release it; no message boxes on failure (the
  // caller reports it); the launch finished before the call returns.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;
  info.lpFile = file.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&info);
  const DWORD error = started ? 0 : GetLastError();
  if (info.hProcess) CloseHandle(info.hProcess);
  if (joined) CoUninitialize();
  if (!started) return fail(win32util::error_text(error));
  return ok_status();
}

}  // namespace zov::platform
