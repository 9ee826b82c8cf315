#include "platform/event_log.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "platform/seam.hpp"

namespace zov::platform {

EventLogApi& default_event_log_api();

namespace {
Seam<EventLogApi> g_event_log_api;

constexpr std::uint32_t kBatch = 32;
constexpr std::uint32_t kNextTimeoutMs = 500;

// Renders one event; none when the size probe or the render refuses it.
std::optional<std::string> render(EventLogApi& api, EvtHandle event) {
  std::uint32_t used = 0, error = 0;
  if (api.render_xml(event, nullptr, 0, &used, &error)) return std::nullopt;
  if (error != win32::kInsufficientBuffer || used == 0) return std::nullopt;
  // The probe reports bytes, so half of it is the count of UTF-16 units, and two zeroed units are
  // added so the search below finds an end. A probe of 10 bytes gives 7 units, offered as 14
  // bytes.
  std::vector<char16_t> buffer(used / 2 + 2, u'\0');
  const auto bytes = static_cast<std::uint32_t>(buffer.size() * sizeof(char16_t));
  std::uint32_t written = 0;
  if (!api.render_xml(event, buffer.data(), bytes, &written, &error)) return std::nullopt;
  const auto nul = std::find(buffer.begin(), buffer.end(), u'\0');
  return text::utf16_to_utf8(std::u16string_view(buffer.data(), static_cast<std::size_t>(nul - buffer.begin())));
}

}  // namespace

EventLogApi& event_log_api() {
  return g_event_log_api.get(default_event_log_api);
}

EventLogApi* set_event_log_api_for_tests(EventLogApi* replacement) { return g_event_log_api.set(replacement); }

EventReadResult read_event_log(EventLogApi& api, std::string_view channel, std::string_view query,
                               std::uint32_t limit) {
  EventReadResult result;
  std::uint32_t error = 0;
  const EvtHandle q =
      api.query(text::utf8_to_utf16(channel), text::utf8_to_utf16(query), kEvtQueryChannelNewestFirst, &error);
  if (q == 0) {
    result.open_error = error;
    return result;
  }
  std::array<EvtHandle, kBatch> handles{};
  while (result.events.size() < limit) {
    const auto wanted = std::min<std::uint32_t>(kBatch, limit - static_cast<std::uint32_t>(result.events.size()));
    std::uint32_t returned = 0;
    if (!api.next(q, wanted, handles.data(), kNextTimeoutMs, &returned, &error)) break;
    returned = std::min(returned, wanted);
    if (returned == 0) break;
    for (std::uint32_t i = 0; i < returned; ++i) {
      // Every handle is closed, also those past the limit or not rendered.
      if (result.events.size() < limit) {
        if (auto xml = render(api, handles[i])) result.events.push_back(std::move(*xml));
      }
      api.close(handles[i]);
    }
  }
  result.unreadable = api.unreadable_events(q);
  api.close(q);
  return result;
}

}  // namespace zov::platform
