// Event-log access for the failure analysis: one query of a channel as
// rendered XML texts (newest first), one rendered event as a ParsedEvent,
// event times as display text and epoch milliseconds, numbers written in
// decimal or "0x" hexadecimal, and one REG_DWORD read by its full path.
// All stateless; call them from worker threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zov::logs {

// One event as the analysis uses it. Positions in data_values count only the
// Data elements that have text; event_data maps each Data Name to its last
// text (both occurrences stay in data_values).
struct ParsedEvent {
  std::string provider;
  std::string time_created;  // SystemTime as written
  std::string record_id;     // EventRecordID as written
  std::vector<std::string> data_values;
  std::map<std::string, std::string> event_data;
  std::uint32_t event_id = 0;
  std::uint8_t level = 0;
};

// The matching events of `channel`, newest first, at most `limit`; fails
// with "{channel} 채널 조회 실패 (Win32 error {code})" when the query cannot
// be opened. Later failures end the reading silently with what was read.
// `unreadable`, when given, receives how many of the channel's events the
// source could not read at all (damaged records): they are in no answer.
Result<std::vector<std::string>> query_event_log(std::string_view channel, std::string_view xpath,
                                                 std::uint32_t limit, std::uint32_t* unreadable = nullptr);
// The analysis warning for such events; none when there were none.
std::optional<std::string> unreadable_events_warning(std::string_view channel, std::uint32_t unreadable);

// None when the text yields no non-zero EventID. A malformed text gives what
// was read before the first error.
std::optional<ParsedEvent> parse_event_xml(std::string_view xml);

struct EventTime {
  std::string display;  // local "%Y-%m-%d %H:%M:%S"; the input unchanged when unreadable
  std::int64_t ms = 0;  // UTC milliseconds since the epoch; 0 when unreadable
};
EventTime format_event_time(std::string_view system_time);

// Trimmed; "0x"/"0X" then an optional "+" and hexadecimal digits, else an
// optional "+" and decimal digits. Anything else, or overflow, gives 0.
std::uint32_t parse_u32_dec_or_hex(std::string_view text);
std::uint64_t parse_u64_dec_or_hex(std::string_view text);

// "HKLM\\..." or "HKEY_CURRENT_USER\\..." (root names ignoring ASCII case):
// true or false for a 4-byte REG_DWORD, none for anything else.
std::optional<bool> reg_read_dword_path(std::string_view key_path, std::string_view value_name);

}  // namespace zov::logs
