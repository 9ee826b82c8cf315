// The event log as the Event Log API exposes it (EvtQuery, EvtNext, EvtRender
// with EvtRenderEventXml, EvtClose), as a thin seam, and the one read loop
// that every caller uses over it. Windows answers through wevtapi; Linux
// through a stand-in that reads <C:>\Windows\System32\winevt\Logs\<Channel>.evtx
// (or a <Channel>.xml export beside it) and evaluates the XPath subset the
// analysis queries use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::platform {

namespace win32 {
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kInsufficientBuffer = 122;
inline constexpr std::uint32_t kNoMoreEvtItems = 259;
inline constexpr std::uint32_t kEventLogFileCorrupt = 1500;
inline constexpr std::uint32_t kEvtInvalidQuery = 15001;
inline constexpr std::uint32_t kEvtChannelNotFound = 15007;
}  // namespace win32

// EvtQueryChannelPath | EvtQueryReverseDirection.
inline constexpr std::uint32_t kEvtQueryChannelNewestFirst = 0x201;

// An Evt handle; 0 is the null handle.
using EvtHandle = std::uintptr_t;

class EventLogApi {
 public:
  virtual ~EventLogApi() = default;
  // EvtQuery on the local computer; 0 and *error set on failure.
  virtual EvtHandle query(std::u16string_view channel, std::u16string_view query, std::uint32_t flags,
                          std::uint32_t* error) = 0;
  // EvtNext: up to `wanted` event handles into `out`, *returned of them.
  // False (and *error) on failure, also when there are no more events.
  virtual bool next(EvtHandle query, std::uint32_t wanted, EvtHandle* out, std::uint32_t timeout_ms,
                    std::uint32_t* returned, std::uint32_t* error) = 0;
  // EvtRender(EvtRenderEventXml) into `buffer` of `buffer_bytes` bytes (null
  // and 0 to learn the size): *used_bytes is the size needed or written.
  virtual bool render_xml(EvtHandle event, char16_t* buffer, std::uint32_t buffer_bytes, std::uint32_t* used_bytes,
                          std::uint32_t* error) = 0;
  virtual void close(EvtHandle handle) = 0;
  // Events of the channel that could not be read at all while the query was
  // evaluated (a damaged record, a malformed event in an export), so none of
  // them can be matched; the Event Log service never reports any.
  virtual std::uint32_t unreadable_events(EvtHandle query) {
    (void)query;
    return 0;
  }
};

// The event log of this build; tests put a fake in place (null restores the
// build's one) and get back the replacement that was there before.
EventLogApi& event_log_api();
EventLogApi* set_event_log_api_for_tests(EventLogApi* replacement);

struct EventReadResult {
  std::vector<std::string> events;           // rendered XML texts, UTF-8, in the API's order
  std::optional<std::uint32_t> open_error;   // set when the query could not be opened
  std::uint32_t unreadable = 0;              // events of the channel the source could not read
};

// The read loop: opens the query newest first, takes batches of
// min(32, limit - collected) handles (500 ms each), renders each handle that
// the size probe accepts (ERROR_INSUFFICIENT_BUFFER with a non-zero size),
// skips the others without counting them, closes every handle, and stops at
// the first failed or empty batch or once `limit` texts are collected; then
// asks how many of the channel's events the source could not read.
EventReadResult read_event_log(EventLogApi& api, std::string_view channel, std::string_view query,
                               std::uint32_t limit);

}  // namespace zov::platform
