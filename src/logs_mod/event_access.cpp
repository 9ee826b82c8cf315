/*
 * Fetches rendered events from a channel and turns their XML, times and numbers into plain values,
 * and reads one registry flag. A caller takes the texts from query_event_log, passes each to
 * parse_event_xml, and then hands the event's time to format_event_time and its numeric texts to
 * the two parse functions. Bad input does not throw by design of these helpers: it yields none, 0
 * or the text unchanged, and only a channel that cannot be opened is a failure. No state is kept
 * between calls.
 */
#include "logs_mod/event_access.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "common/xml_pull.hpp"
#include "platform/event_log.hpp"
#include "platform/registry.hpp"

namespace zov::logs {
namespace {

std::string_view trim_ws(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// Digits of `base` with one optional leading "+", up to `max`.
std::optional<std::uint64_t> read_digits(std::string_view s, unsigned base, std::uint64_t max) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  return text::parse_digits(s, base, max);
}

std::uint64_t parse_dec_or_hex(std::string_view text, std::uint64_t max) {
  std::string_view s = trim_ws(text);
  std::optional<std::uint64_t> v;
  // The prefix is looked for before any sign, so "0x+1F" gives 31, while "+0x1F" takes the decimal
  // branch and gives 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    v = read_digits(s.substr(2), 16, max);
  else
    v = read_digits(s, 10, max);
  return v.value_or(0);
}

}  // namespace

Result<std::vector<std::string>> query_event_log(std::string_view channel, std::string_view xpath,
                                                 std::uint32_t limit, std::uint32_t* unreadable) {
  auto r = platform::read_event_log(platform::event_log_api(), channel, xpath, limit);
  if (r.open_error) return fail(fmt::format("{} 채널 조회 실패 (Win32 error {})", channel, *r.open_error));
  // Written only when the query opened; after a failure the caller's variable keeps its old value.
  if (unreadable) *unreadable = r.unreadable;
  return std::move(r.events);
}

std::optional<std::string> unreadable_events_warning(std::string_view channel, std::uint32_t unreadable) {
  if (unreadable == 0) return std::nullopt;
  return fmt::format("{} 채널의 손상된 이벤트 {}건을 읽지 못해 분석에서 제외했습니다", channel, unreadable);
}

// Walks the tokens once with three pieces of state: the element whose text comes next, whether the
// reader is inside EventData or UserData, and the Name of the open Data element. Comparing local
// names lets a prefixed tag such as "e:EventID" match too.
std::optional<ParsedEvent> parse_event_xml(std::string_view xml_text) {
  ParsedEvent ev;
  xml::PullReader r(xml_text);
  std::optional<std::string> current;  // the current element's local name
  bool in_data = false;
  std::optional<std::string> data_name;
  for (;;) {
    const auto t = r.next();
    if (t == xml::Token::Eof || t == xml::Token::Error) break;
    if (t == xml::Token::Start || t == xml::Token::Empty) {
      const std::string_view n = xml::local_name(r.name());
      // Only a start tag switches this on, because an empty element has no end tag to switch it
      // off again.
      if (t == xml::Token::Start && (n == "EventData" || n == "UserData")) {
        in_data = true;
      } else if (t == xml::Token::Start && n == "Data" && in_data) {
        // Assigned even when Name is absent, so an unnamed Data element cannot take over an
        // earlier name.
        data_name = r.attribute("Name");
      } else if (n == "Provider") {
        if (auto v = r.attribute("Name")) ev.provider = *v;
      } else if (n == "TimeCreated") {
        if (auto v = r.attribute("SystemTime")) ev.time_created = *v;
      }
      if (t == xml::Token::Start) current = std::string(n);
    } else if (t == xml::Token::End) {
      const std::string_view n = xml::local_name(r.name());
      if (n == "EventData" || n == "UserData")
        in_data = false;
      else if (n == "Data")
        data_name.reset();
      // Cleared on every end tag, not restored to the parent, so text that follows a child element
      // is not credited to the element around it.
      current.reset();
    } else if (t == xml::Token::Text && current) {
      auto v = r.text();
      // Text with an unresolvable reference is skipped like empty text and adds no entry to
      // data_values, which shifts the positions of later values.
      if (!v || v->empty()) continue;
      if (*current == "EventID") {
        // A number that is malformed or above the limit leaves the field as it was. For the event
        // ID that is usually 0, and the check at the end then rejects the event.
        if (auto n = read_digits(*v, 10, 0xFFFFFFFFull)) ev.event_id = static_cast<std::uint32_t>(*n);
      } else if (*current == "Level") {
        if (auto n = read_digits(*v, 10, 0xFFull)) ev.level = static_cast<std::uint8_t>(*n);
      } else if (*current == "EventRecordID") {
        ev.record_id = *v;
      } else if (*current == "Data" && in_data) {
        ev.data_values.push_back(*v);
        if (data_name) ev.event_data[*data_name] = *v;
      }
    }
  }
  if (ev.event_id == 0) return std::nullopt;
  return ev;
}

EventTime format_event_time(std::string_view system_time) {
  // Any time of the form (years 0000 to 9999, a FILETIME of 1 too) is held
  // exactly and fits in 64-bit milliseconds.
  const auto t = timeutil::parse_rfc3339(system_time);
  const auto ms = t ? timeutil::unix_millis(*t) : std::nullopt;
  // Both failures, a text that does not parse and a time without a millisecond value, end in ms =
  // 0, which callers treat as "no time".
  if (!ms) return EventTime{std::string(system_time), 0};
  return EventTime{timeutil::format_local(*t, timeutil::kDateTime), *ms};
}

std::uint32_t parse_u32_dec_or_hex(std::string_view text) {
  return static_cast<std::uint32_t>(parse_dec_or_hex(text, 0xFFFFFFFFull));
}

std::uint64_t parse_u64_dec_or_hex(std::string_view text) { return parse_dec_or_hex(text, UINT64_MAX); }

std::optional<bool> reg_read_dword_path(std::string_view key_path, std::string_view value_name) {
  const std::string_view path = trim_ws(key_path);
  const auto slash = path.find('\\');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view root = path.substr(0, slash);
  platform::RegHive hive;
  if (text::iequals_ascii(root, "HKEY_LOCAL_MACHINE") || text::iequals_ascii(root, "HKLM"))
    hive = platform::RegHive::LocalMachine;
  else if (text::iequals_ascii(root, "HKEY_CURRENT_USER") || text::iequals_ascii(root, "HKCU"))
    hive = platform::RegHive::CurrentUser;
  else
    return std::nullopt;
  std::unique_ptr<platform::RegistryKey> key;
  if (platform::registry().open_key(hive, text::utf8_to_utf16(path.substr(slash + 1)), platform::RegAccess::Read,
                                    key) != platform::win32::kSuccess ||
      !key)
    return std::nullopt;
  std::uint8_t data[4] = {0, 0, 0, 0};
  std::uint32_t type = 0, size = sizeof data;
  // `size` goes in as the buffer's capacity and comes back as the stored length, which is why the
  // type and the length are both checked before the bytes are used.
  if (key->query_value(text::utf8_to_utf16(value_name), &type, data, &size) != platform::win32::kSuccess)
    return std::nullopt;
  if (type != platform::type_code(platform::RegType::Dword) || size != 4) return std::nullopt;
  // The bytes are joined lowest first, so 01 00 00 00 gives 1 whatever the byte order of the host.
  const std::uint32_t v = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                          static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return v != 0;
}

}  // namespace zov::logs
