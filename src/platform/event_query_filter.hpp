// The event-log query language as far as the analysis uses it, for the
// stand-in event log: `*[System[ E ]]` where E combines with and, or and
// parentheses ("and" binds tighter) the tests Provider[@Name='x'] (ASCII case
// ignored, as the event log service does), EventID=N, Level=N,
// TimeCreated[timediff(@SystemTime) <= N] (milliseconds, 64-bit) and
// TimeCreated[@SystemTime >= 'T1' and @SystemTime <= 'T2'] (instants,
// inclusive); or a structured <QueryList> whose <Select> elements (for the
// queried channel) each hold such an expression. Anything else is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time_util.hpp"

namespace zov::platform::evtquery {

// What a query can test of one event, read from its rendered XML.
struct EventFacts {
  std::string provider;
  std::optional<std::uint64_t> event_id;
  std::optional<std::uint64_t> level;
  std::optional<timeutil::Instant> time;
  std::optional<std::uint64_t> record_id;
};
EventFacts facts_of(std::string_view event_xml);

// libevtx renders hexadecimal values zero-padded ("0x00000000",
// "0x000000000000009f"); the event log writes them without leading zeros
// ("0x0", "0x9f"). Each Data text that is a bare "0x" number gets that form
// back; every other text is left as it is.
std::string unpad_hex_data(std::string_view event_xml);

struct Node;

class Filter {
 public:
  explicit Filter(std::vector<std::shared_ptr<const Node>> selects) : selects_(std::move(selects)) {}
  bool matches(const EventFacts& event, timeutil::SysTime now) const;
  bool matches(const EventFacts& event, timeutil::Instant now) const;

 private:
  std::vector<std::shared_ptr<const Node>> selects_;  // any of them
};

// None when the text is outside the language (the service's
// ERROR_EVT_INVALID_QUERY).
std::optional<Filter> parse_query(std::string_view query, std::string_view channel);

}  // namespace zov::platform::evtquery
