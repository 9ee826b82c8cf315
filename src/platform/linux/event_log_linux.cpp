// The stand-in event log: a channel is the file
// <C:>\Windows\System32\winevt\Logs\<Channel>.evtx, read through libevtx, or,
// when there is none, <Channel>.xml beside it: concatenated <Event> elements
// as the event log renders them (wevtutil qe /f:xml, Get-WinEvent ToXml()),
// with or without an <Events> wrapper; <RenderingInfo> is stripped.
// A query is evaluated when it is opened; its matches come newest first by
// record id. A record libevtx cannot read is skipped; a file it refuses as a
// whole gives no events.
#include <libevtx.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/text.hpp"
#include "common/xml_pull.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/event_log.hpp"
#include "platform/event_query_filter.hpp"

namespace zov::platform {

namespace {

// Keeps the record id beside the text, so that sorting need not parse the XML again.
struct Rendered {
  std::uint64_t record_id;
  std::string xml;
};

// Reads the records one by one through libevtx into UTF-8 XML. Each failed call leaves an error
// object, which is released before the next call can reuse err; a bad record is passed over
// without ending the loop.
std::vector<std::string> read_evtx(const std::filesystem::path& file) {
  std::vector<std::string> out;
  libevtx_file_t* f = nullptr;
  libevtx_error_t* err = nullptr;
  if (libevtx_file_initialize(&f, &err) != 1) {
    libevtx_error_free(&err);
    return out;
  }
  if (libevtx_file_open(f, file.c_str(), LIBEVTX_OPEN_READ, &err) != 1) {
    libevtx_error_free(&err);
    libevtx_file_free(&f, nullptr);
    return out;
  }
  int count = 0;
  // Without a count the loop runs zero times, so the file is still closed and freed on the common
  // path below.
  if (libevtx_file_get_number_of_records(f, &count, &err) != 1) {
    libevtx_error_free(&err);
    count = 0;
  }
  for (int i = 0; i < count; ++i) {
    libevtx_record_t* rec = nullptr;
    if (libevtx_file_get_record_by_index(f, i, &rec, &err) != 1) {
      libevtx_error_free(&err);
      continue;
    }
    std::size_t size = 0;
    // The size is checked before memory is set aside for it: an empty record, or one of 64 MiB
    // (67,108,864 bytes) or more, is skipped.
    if (libevtx_record_get_utf8_xml_string_size(rec, &size, &err) == 1 && size > 0 && size < (64u << 20)) {
      std::string xml(size, '\0');
      if (libevtx_record_get_utf8_xml_string(rec, reinterpret_cast<std::uint8_t*>(xml.data()), size, &err) == 1) {
        // The size reported by libevtx includes the terminating zero, which must not stay in the
        // string.
        xml.resize(std::strlen(xml.c_str()));
        out.push_back(evtquery::unpad_hex_data(xml));
      } else {
        libevtx_error_free(&err);
      }
    } else {
      libevtx_error_free(&err);
    }
    libevtx_record_free(&rec, nullptr);
  }
  libevtx_file_close(f, nullptr);
  libevtx_file_free(&f, nullptr);
  return out;
}

// The <Event> elements of an export, each as its own text without RenderingInfo.
std::vector<std::string> split_export(std::string_view doc) {
  std::vector<std::string> out;
  xml::PullReader r(doc);
  // event_begin is the position from which text has yet to be copied, and it moves past each
  // RenderingInfo that is cut out. event_depth and, despite its name, skip_begin hold element
  // depths, not positions.
  std::size_t event_begin = 0, event_depth = 0, skip_begin = 0;
  bool in_event = false, in_rendering = false;
  std::string current;
  for (;;) {
    const auto t = r.next();
    // Broken XML ends the reading, but the events completed before it are kept.
    if (t == xml::Token::Eof || t == xml::Token::Error) break;
    const auto n = xml::local_name(r.name());
    if (!in_event) {
      // Tokens outside an Event are ignored, which is how an <Events> wrapper and text between the
      // elements drop out.
      if (t == xml::Token::Start && n == "Event") {
        in_event = true;
        event_depth = r.depth();
        event_begin = r.token_begin();
        current.clear();
      }
      continue;
    }
    if (!in_rendering && t == xml::Token::Start && n == "RenderingInfo") {
      in_rendering = true;
      // Copies what came before the element; nothing more is copied until its end tag moves
      // event_begin.
      current.append(doc.substr(event_begin, r.token_begin() - event_begin));
      skip_begin = r.depth();
    } else if (!in_rendering && t == xml::Token::Empty && n == "RenderingInfo") {
      current.append(doc.substr(event_begin, r.token_begin() - event_begin));
      event_begin = r.token_end();
    } else if (in_rendering && t == xml::Token::End && r.depth() + 1 == skip_begin) {
      // An end tag is matched by depth: an element that started at depth 2 ends where the reader
      // reports 1. Elements nested inside RenderingInfo therefore do not end the skipping early.
      in_rendering = false;
      event_begin = r.token_end();
    } else if (t == xml::Token::End && n == "Event" && r.depth() + 1 == event_depth) {
      current.append(doc.substr(event_begin, r.token_end() - event_begin));
      out.push_back(current);
      in_event = false;
    }
  }
  return out;
}

std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  // A UTF-8 byte order mark is dropped so that the text starts with the markup.
  if (s.starts_with("\xEF\xBB\xBF")) s.erase(0, 3);
  return s;
}

// A channel name as a file name, as the event log stores it ("/" as "%4");
// none for a name that could leave the folder.
std::optional<std::string> channel_file_stem(std::string_view channel) {
  if (channel.empty() || channel == "." || channel == "..") return std::nullopt;
  std::string out;
  for (char c : channel) {
    if (c == '\\' || c == ':' || c == '\0' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return std::nullopt;
    if (c == '/')
      out += "%4";
    else
      out.push_back(c);
  }
  // Refuses two dots in a row anywhere, so a harmless name such as a..b is turned down as well.
  if (out.find("..") != std::string::npos) return std::nullopt;
  return out;
}

// One evaluated query: next is the index of the first event not yet handed out, and it only moves
// forward.
struct OpenQuery {
  std::vector<std::string> events;  // newest first
  std::size_t next = 0;
};

// Query and event handles come from one counter, so a number names one or the other and close can
// try both maps. Handle 0 is never given out, because it means failure. The mutex guards the
// counter and both maps.
class LinuxEventLog final : public EventLogApi {
 public:
  // Reads and filters the whole channel at once, so events added later do not appear in an open
  // query. This happens before the lock is taken, and a long file does not hold up other calls.
  EvtHandle query(std::u16string_view channel16, std::u16string_view query16, std::uint32_t,
                  std::uint32_t* error) override {
    const std::string channel = text::utf16_to_utf8(channel16);
    auto stem = channel_file_stem(channel);
    if (!stem) return refuse(error, win32::kEvtChannelNotFound);
    auto filter = evtquery::parse_query(text::utf16_to_utf8(query16), channel);
    const std::filesystem::path folder = map_windows_path("C:\\Windows\\System32\\winevt\\Logs");
    std::error_code ec;
    std::vector<std::string> texts;
    const auto evtx = folder / (*stem + ".evtx");
    const auto xml = folder / (*stem + ".xml");
    // The file is looked for before the filter is judged, so a missing channel is reported as
    // missing even when the query is invalid too.
    if (std::filesystem::is_regular_file(evtx, ec)) {
      if (!filter) return refuse(error, win32::kEvtInvalidQuery);
      texts = read_evtx(evtx);
    } else if (std::filesystem::is_regular_file(xml, ec)) {
      if (!filter) return refuse(error, win32::kEvtInvalidQuery);
      if (auto doc = read_file(xml)) texts = split_export(*doc);
    } else {
      return refuse(error, win32::kEvtChannelNotFound);
    }
    // One time for all events, so a filter relative to now has the same limit from the first event
    // to the last.
    const auto now = clock().now();
    std::vector<Rendered> matches;
    for (auto& t : texts) {
      const auto facts = evtquery::facts_of(t);
      // An event without a record id counts as 0 and so sorts behind the numbered ones.
      if (filter->matches(facts, now)) matches.push_back(Rendered{facts.record_id.value_or(0), std::move(t)});
    }
    // Ids 5, 0, 9 come out as 9, 5, 0; events with equal ids keep the order of the file.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Rendered& a, const Rendered& b) { return a.record_id > b.record_id; });
    auto q = std::make_unique<OpenQuery>();
    for (auto& m : matches) q->events.push_back(std::move(m.xml));
    std::lock_guard lock(mu_);
    const EvtHandle h = ++last_handle_;
    queries_[h] = std::move(q);
    return h;
  }

  // Hands out up to the wanted number and succeeds even when fewer are left. With five events and
  // two wanted, the calls return 2, 2 and 1, and the fourth fails with kNoMoreEvtItems.
  bool next(EvtHandle query, std::uint32_t wanted, EvtHandle* out, std::uint32_t, std::uint32_t* returned,
            std::uint32_t* error) override {
    std::lock_guard lock(mu_);
    *returned = 0;
    auto it = queries_.find(query);
    if (it == queries_.end()) {
      *error = win32::kInvalidHandle;
      return false;
    }
    OpenQuery& q = *it->second;
    if (q.next >= q.events.size()) {
      *error = win32::kNoMoreEvtItems;
      return false;
    }
    while (*returned < wanted && q.next < q.events.size()) {
      const EvtHandle h = ++last_handle_;
      // The event gets its own UTF-16 copy under its own handle. It outlives the query's handle
      // and stays in memory until it is closed itself.
      events_[h] = text::utf8_to_utf16(q.events[q.next++]);
      out[(*returned)++] = h;
    }
    return true;
  }

  bool render_xml(EvtHandle event, char16_t* buffer, std::uint32_t buffer_bytes, std::uint32_t* used_bytes,
                  std::uint32_t* error) override {
    std::lock_guard lock(mu_);
    auto it = events_.find(event);
    if (it == events_.end()) {
      *error = win32::kInvalidHandle;
      return false;
    }
    // Sizes are in bytes and include the terminating zero: ten UTF-16 units need (10 + 1) * 2 =
    // 22.
    const auto needed = static_cast<std::uint32_t>((it->second.size() + 1) * sizeof(char16_t));
    *used_bytes = needed;
    // used_bytes is already set here, so a caller can pass no buffer first, learn the size, and
    // call again.
    if (buffer == nullptr || buffer_bytes < needed) {
      *error = win32::kInsufficientBuffer;
      return false;
    }
    std::copy(it->second.begin(), it->second.end(), buffer);
    buffer[it->second.size()] = u'\0';
    return true;
  }

  // The handle is in one map at most, and erasing an unknown one does nothing.
  void close(EvtHandle handle) override {
    std::lock_guard lock(mu_);
    queries_.erase(handle);
    events_.erase(handle);
  }

 private:
  static EvtHandle refuse(std::uint32_t* error, std::uint32_t code) {
    *error = code;
    return 0;
  }

  std::mutex mu_;
  EvtHandle last_handle_ = 0;
  std::map<EvtHandle, std::unique_ptr<OpenQuery>> queries_;
  std::map<EvtHandle, std::u16string> events_;
};

}  // namespace

EventLogApi& default_event_log_api() {
  static LinuxEventLog log;
  return log;
}

}  // namespace zov::platform
