// The event log through wevtapi on the local computer.
#include <windows.h>
#include <winevt.h>

#include <vector>

#include "platform/event_log.hpp"

namespace zov::platform {

namespace {

EVT_HANDLE to_evt(EvtHandle h) { return reinterpret_cast<EVT_HANDLE>(h); }
EvtHandle from_evt(EVT_HANDLE h) { return reinterpret_cast<EvtHandle>(h); }
// Copies unit by unit, which is lossless because wchar_t is also 16 bits on Windows, and adds the
// terminating NUL that a view lacks.
std::wstring zstr(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

class Win32EventLog final : public EventLogApi {
 public:
  // Returns 0 on failure with the code in `error`, which is left untouched on success. A handle
  // returned here must be given to close().
  EvtHandle query(std::u16string_view channel, std::u16string_view query, std::uint32_t flags,
                  std::uint32_t* error) override {
    const std::wstring path = zstr(channel);
    const std::wstring text = zstr(query);
    EVT_HANDLE h = EvtQuery(nullptr, path.c_str(), text.c_str(), flags);
    if (h == nullptr) *error = static_cast<std::uint32_t>(GetLastError());
    return from_evt(h);
  }

  // `out` needs room for `wanted` handles, and each one filled in must be closed by the caller.
  // Running out of events also returns false, with ERROR_NO_MORE_ITEMS as the code.
  bool next(EvtHandle query, std::uint32_t wanted, EvtHandle* out, std::uint32_t timeout_ms, std::uint32_t* returned,
            std::uint32_t* error) override {
    // At least one slot, so the call gets a real array even when `wanted` is 0.
    std::vector<EVT_HANDLE> handles(wanted == 0 ? 1 : wanted, nullptr);
    DWORD got = 0;
    if (!EvtNext(to_evt(query), wanted, handles.data(), timeout_ms, 0, &got)) {
      *error = static_cast<std::uint32_t>(GetLastError());
      *returned = 0;
      return false;
    }
    // Keeps the copy below within both arrays.
    if (got > wanted) got = wanted;
    for (DWORD i = 0; i < got; ++i) out[i] = from_evt(handles[i]);
    *returned = got;
    return true;
  }

  // Sizes are in bytes, not characters. When the buffer is too small the call fails, but
  // `used_bytes` then holds the size needed, so the caller can retry with a larger one.
  bool render_xml(EvtHandle event, char16_t* buffer, std::uint32_t buffer_bytes, std::uint32_t* used_bytes,
                  std::uint32_t* error) override {
    DWORD used = 0, properties = 0;
    if (!EvtRender(nullptr, to_evt(event), EvtRenderEventXml, buffer_bytes, buffer, &used, &properties)) {
      *error = static_cast<std::uint32_t>(GetLastError());
      *used_bytes = used;
      return false;
    }
    *used_bytes = used;
    return true;
  }

  // A zero handle, as a failed query returns, is ignored.
  void close(EvtHandle handle) override {
    if (handle != 0) EvtClose(to_evt(handle));
  }
};

}  // namespace

EventLogApi& default_event_log_api() {
  // Created on first use and shared by all callers; it holds no state of its own.
  static Win32EventLog log;
  return log;
}

}  // namespace zov::platform
