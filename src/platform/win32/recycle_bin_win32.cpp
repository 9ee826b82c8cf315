// SHEmptyRecycleBinW for all drives. The shell may use COM on the calling
// thread, so the thread joins an apartment for the call when it has none.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/recycle_bin.hpp"

namespace zov::platform {

std::uint32_t empty_recycle_bin() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HRESULT hr = SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
  if (SUCCEEDED(com)) CoUninitialize();
  return static_cast<std::uint32_t>(hr);
}

}  // namespace zov::platform
