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

// The shell's recycle bin through SHFileOperationW: FO_DELETE with
// FOF_ALLOWUNDO (into the bin), FOF_NO_UI (no progress, confirmation or error
// windows) and FOF_WANTNUKEWARNING (the shell warns before an item that
// cannot be recycled would be destroyed). The call is made for one item; its
// success is believed only when nothing was aborted and the item is no
// longer at its place.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include <fmt/format.h>

#include "platform/recycle_bin.hpp"
#include "platform/win32/win32_util.hpp"

#ifndef FOF_NO_UI
#define FOF_NO_UI (FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR)
#endif

namespace zov::platform {
namespace {

class WinRecycleBin final : public RecycleBin {
 public:
  Status move_to_bin(const std::filesystem::path& requested) override {
    // The shell takes plain paths only.
    std::wstring p = requested.wstring();
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0)
      p = L"\\" + p.substr(7);
    else if (p.rfind(L"\\\\?\\", 0) == 0)
      p = p.substr(4);
    std::error_code ec;
    p = std::filesystem::absolute(std::filesystem::path(p), ec).wstring();
    if (ec) return fail(fmt::format("경로를 확인할 수 없습니다: {}", win32util::error_text(static_cast<DWORD>(ec.value()))));
    while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    if (GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES)
      return fail(fmt::format("항목을 찾을 수 없습니다: {}", win32util::last_error_text()));
    std::wstring from = p;
    from.push_back(L'\0');  // the list ends with two NULs
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NO_UI | FOF_WANTNUKEWARNING;
    const int rc = SHFileOperationW(&op);
    if (rc != 0) return fail(fmt::format("셸이 휴지통 이동을 거부했습니다 (코드 0x{:X})", static_cast<unsigned>(rc)));
    if (op.fAnyOperationsAborted) return fail("휴지통 이동이 취소되었습니다");
    if (GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES) return fail("항목이 원래 위치에 남아 있습니다");
    return ok_status();
  }
};

}  // namespace

RecycleBin& default_recycle_bin() {
  static WinRecycleBin bin;
  return bin;
}

}  // namespace zov::platform
