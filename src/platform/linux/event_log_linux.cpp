// The stand-in event log: a channel is the file
// <C:>\Windows\System32\winevt\Logs\<Channel>.evtx, read through libevtx, or,
// when there is none, <Channel>.xml beside it: concatenated <Event> elements
// as the event log renders them (wevtutil qe /f:xml, Get-WinEvent ToXml()),
// with or without an <Events> wrapper; <RenderingInfo> is stripped.
// The export may be UTF-8 (with or without a byte order mark) or UTF-16 with
// its byte order mark, which is what Windows PowerShell 5.1 writes when the
// events are sent to a file with ">" (Out-File's default encoding).
// A query is evaluated when it is opened; its matches come newest first by
// record id. A record libevtx cannot read, or a malformed event of an export,
// is skipped and counted (unreadable_events); a file that cannot be read as
// a log at all (not an .evtx, not an event export) fails the query with
// ERROR_EVENTLOG_FILE_CORRUPT, as a damaged log does on Windows.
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

struct Rendered {
  std::uint64_t record_id;
  std::string xml;
};

// What a log file gave: its events' texts, how many of its events could not
// be read, and whether the file was readable as a log at all.
struct ChannelTexts {
  std::vector<std::string> events;
  std::uint32_t unreadable = 0;
  bool readable = true;
};

ChannelTexts read_evtx(const std::filesystem::path& file) {
  ChannelTexts out;
  libevtx_file_t* f = nullptr;
  libevtx_error_t* err = nullptr;
  if (libevtx_file_initialize(&f, &err) != 1) {
    libevtx_error_free(&err);
    out.readable = false;
    return out;
  }
  if (libevtx_file_open(f, file.c_str(), LIBEVTX_OPEN_READ, &err) != 1) {
    libevtx_error_free(&err);
    libevtx_file_free(&f, nullptr);
    out.readable = false;
    return out;
  }
  int count = 0;
  if (libevtx_file_get_number_of_records(f, &count, &err) != 1) {
    libevtx_error_free(&err);
    out.readable = false;
    count = 0;
  }
  for (int i = 0; i < count; ++i) {
    libevtx_record_t* rec = nullptr;
    if (libevtx_file_get_record_by_index(f, i, &rec, &err) != 1) {
      libevtx_error_free(&err);
      ++out.unreadable;
      continue;
    }
    std::size_t size = 0;
    bool read = false;
    if (libevtx_record_get_utf8_xml_string_size(rec, &size, &err) == 1 && size > 0 && size < (64u << 20)) {
      std::string xml(size, '\0');
      if (libevtx_record_get_utf8_xml_string(rec, reinterpret_cast<std::uint8_t*>(xml.data()), size, &err) == 1) {
        xml.resize(std::strlen(xml.c_str()));
        out.events.push_back(evtquery::unpad_hex_data(xml));
        read = true;
      } else {
        libevtx_error_free(&err);
      }
    } else {
      libevtx_error_free(&err);
    }
    if (!read) ++out.unreadable;
    libevtx_record_free(&rec, nullptr);
  }
  libevtx_file_close(f, nullptr);
  libevtx_file_free(&f, nullptr);
  return out;
}

// Where each <Event> element of an export begins: "<Event" followed by a
// blank, "/" or ">" (so not the <Events> wrapper). A malformed event ends the
// reading of itself only: the next one is found from here.
std::vector<std::size_t> event_starts(std::string_view doc) {
  std::vector<std::size_t> out;
  constexpr std::string_view kOpen = "<Event";
  for (std::size_t at = doc.find(kOpen); at != std::string_view::npos; at = doc.find(kOpen, at + 1)) {
    const std::size_t after = at + kOpen.size();
    if (after >= doc.size()) break;
    const char c = doc[after];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/') out.push_back(at);
  }
  return out;
}

// What stands before the first event (the whole file when it has none):
// nothing but a declaration, comments, processing instructions, a doctype
// and the <Events> wrapper.
// Anything else (text, another element, a reader error) means the file is
// not an event export.
bool is_export_prolog(std::string_view prolog) {
  xml::PullReader r(prolog);
  for (;;) {
    switch (r.next()) {
      case xml::Token::Eof: return true;
      case xml::Token::Decl:
      case xml::Token::Comment:
      case xml::Token::PI:
      case xml::Token::DocType: break;
      case xml::Token::Start:
      case xml::Token::Empty:
      case xml::Token::End:  // an export without events
        if (xml::local_name(r.name()) != "Events") return false;
        break;
      default: return false;
    }
  }
}

// One event element at the start of `chunk`, without its RenderingInfo; none
// when it is malformed: a reader error before its end tag, or text standing
// directly inside <Event> or <System> (Event Viewer's XML view pasted as
// text carries "-" markers there).
std::optional<std::string> read_one_event(std::string_view chunk) {
  xml::PullReader r(chunk);
  std::string current;
  std::size_t copy_from = 0, skip_depth = 0;
  bool in_rendering = false;
  std::vector<std::string_view> open;
  for (;;) {
    const auto t = r.next();
    if (t == xml::Token::Eof || t == xml::Token::Error) return std::nullopt;
    const auto n = xml::local_name(r.name());
    if (t == xml::Token::Text && !in_rendering && !open.empty() && (open.back() == "Event" || open.back() == "System"))
      return std::nullopt;
    if (t == xml::Token::Start) open.push_back(n);
    if (t == xml::Token::End && !open.empty()) open.pop_back();
    if (!in_rendering && t == xml::Token::Start && n == "RenderingInfo") {
      in_rendering = true;
      current.append(chunk.substr(copy_from, r.token_begin() - copy_from));
      skip_depth = r.depth();
    } else if (!in_rendering && t == xml::Token::Empty && n == "RenderingInfo") {
      current.append(chunk.substr(copy_from, r.token_begin() - copy_from));
      copy_from = r.token_end();
    } else if (in_rendering && t == xml::Token::End && r.depth() + 1 == skip_depth) {
      in_rendering = false;
      copy_from = r.token_end();
    } else if (t == xml::Token::End && n == "Event" && r.depth() == 0) {
      current.append(chunk.substr(copy_from, r.token_end() - copy_from));
      return current;
    } else if (t == xml::Token::Empty && n == "Event" && r.depth() == 0) {
      return std::string(chunk.substr(0, r.token_end()));
    }
  }
}

// The <Event> elements of an export, each as its own text without
// RenderingInfo, and how many were malformed.
ChannelTexts split_export(std::string_view doc) {
  ChannelTexts out;
  const auto starts = event_starts(doc);
  if (!is_export_prolog(doc.substr(0, starts.empty() ? doc.size() : starts.front()))) {
    out.readable = false;
    return out;
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : doc.size();
    if (auto ev = read_one_event(doc.substr(starts[i], end - starts[i])))
      out.events.push_back(std::move(*ev));
    else
      ++out.unreadable;
  }
  // Nothing but malformed events: the file is not readable as a log.
  if (out.events.empty() && out.unreadable > 0) out.readable = false;
  return out;
}

// UTF-16 code units of `bytes` (after its byte order mark) in the given order.
std::u16string utf16_units(std::string_view bytes, bool little_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
    out.push_back(static_cast<char16_t>(lo | hi << 8));
  }
  return out;
}

std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  if (s.starts_with("\xEF\xBB\xBF")) return s.substr(3);
  if (s.starts_with("\xFF\xFE")) return text::utf16_to_utf8(utf16_units(std::string_view(s).substr(2), true));
  if (s.starts_with("\xFE\xFF")) return text::utf16_to_utf8(utf16_units(std::string_view(s).substr(2), false));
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
  if (out.find("..") != std::string::npos) return std::nullopt;
  return out;
}

struct OpenQuery {
  std::vector<std::string> events;  // newest first
  std::size_t next = 0;
  std::uint32_t unreadable = 0;
};

class LinuxEventLog final : public EventLogApi {
 public:
  EvtHandle query(std::u16string_view channel16, std::u16string_view query16, std::uint32_t,
                  std::uint32_t* error) override {
    const std::string channel = text::utf16_to_utf8(channel16);
    auto stem = channel_file_stem(channel);
    if (!stem) return refuse(error, win32::kEvtChannelNotFound);
    auto filter = evtquery::parse_query(text::utf16_to_utf8(query16), channel);
    const std::filesystem::path folder = map_windows_path("C:\\Windows\\System32\\winevt\\Logs");
    std::error_code ec;
    ChannelTexts texts;
    const auto evtx = folder / (*stem + ".evtx");
    const auto xml = folder / (*stem + ".xml");
    if (std::filesystem::is_regular_file(evtx, ec)) {
      if (!filter) return refuse(error, win32::kEvtInvalidQuery);
      texts = read_evtx(evtx);
    } else if (std::filesystem::is_regular_file(xml, ec)) {
      if (!filter) return refuse(error, win32::kEvtInvalidQuery);
      if (auto doc = read_file(xml))
        texts = split_export(*doc);
      else
        texts.readable = false;
    } else {
      return refuse(error, win32::kEvtChannelNotFound);
    }
    // An unreadable log is no evidence of a healthy PC: the query fails.
    if (!texts.readable) return refuse(error, win32::kEventLogFileCorrupt);
    const auto now = clock().now();
    std::vector<Rendered> matches;
    for (auto& t : texts.events) {
      const auto facts = evtquery::facts_of(t);
      if (filter->matches(facts, now)) matches.push_back(Rendered{facts.record_id.value_or(0), std::move(t)});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Rendered& a, const Rendered& b) { return a.record_id > b.record_id; });
    auto q = std::make_unique<OpenQuery>();
    q->unreadable = texts.unreadable;
    for (auto& m : matches) q->events.push_back(std::move(m.xml));
    std::lock_guard lock(mu_);
    const EvtHandle h = ++last_handle_;
    queries_[h] = std::move(q);
    return h;
  }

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
    const auto needed = static_cast<std::uint32_t>((it->second.size() + 1) * sizeof(char16_t));
    *used_bytes = needed;
    if (buffer == nullptr || buffer_bytes < needed) {
      *error = win32::kInsufficientBuffer;
      return false;
    }
    std::copy(it->second.begin(), it->second.end(), buffer);
    buffer[it->second.size()] = u'\0';
    return true;
  }

  std::uint32_t unreadable_events(EvtHandle query) override {
    std::lock_guard lock(mu_);
    auto it = queries_.find(query);
    return it == queries_.end() ? 0 : it->second->unreadable;
  }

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
