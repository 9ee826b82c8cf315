// The stand-in event log: a channel is the file
// <C:>\Windows\System32\winevt\Logs\<Channel>.evtx, read through libevtx, or,
// when there is none, <Channel>.xml beside it: concatenated <Event> elements
// as the event log renders them (wevtutil qe /f:xml, Get-WinEvent ToXml()),
// with or without an <Events> wrapper; <RenderingInfo> is stripped. The
// export may be UTF-8 (with or without a byte order mark) or UTF-16 with its
// byte order mark, which is what Windows PowerShell 5.1 writes when the
// events are sent to a file with ">" (Out-File's default encoding).
// A query's matches come newest first by record id. A record libevtx cannot
// read, or a malformed event of an export, is skipped and counted
// (unreadable_events); a file that cannot be read as a log at all (not an
// .evtx, not an event export) fails the query with
// ERROR_EVENTLOG_FILE_CORRUPT, as a damaged log does on Windows.
//
// A file is read and rendered once: what a query can test of each record
// (its facts) is kept, with where the record lies in the file, for as long as
// the file keeps its size and modification time. Every query on it, the
// analysis's look-backs included, is answered from those facts, and only the
// events a caller takes are rendered again. No rendered text is kept beyond
// the events handed out.
#include <libevtx.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "common/text.hpp"
#include "common/xml_pull.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/event_log.hpp"
#include "platform/event_query_filter.hpp"
#include "platform/linux/event_log_files.hpp"
#include "platform/mapped_file.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::platform {

namespace {

namespace fs = std::filesystem;

// An open .evtx; null when libevtx refuses it.
class EvtxFile {
 public:
  explicit EvtxFile(const fs::path& file) {
    libevtx_error_t* err = nullptr;
    if (libevtx_file_initialize(&f_, &err) != 1) {
      libevtx_error_free(&err);
      f_ = nullptr;
      return;
    }
    if (libevtx_file_open(f_, file.c_str(), LIBEVTX_OPEN_READ, &err) != 1) {
      libevtx_error_free(&err);
      libevtx_file_free(&f_, nullptr);
      f_ = nullptr;
    }
  }
  ~EvtxFile() {
    if (!f_) return;
    libevtx_file_close(f_, nullptr);
    libevtx_file_free(&f_, nullptr);
  }
  EvtxFile(const EvtxFile&) = delete;
  EvtxFile& operator=(const EvtxFile&) = delete;

  // None when the file is not an .evtx libevtx can read.
  std::optional<int> count() const {
    if (!f_) return std::nullopt;
    int n = 0;
    libevtx_error_t* err = nullptr;
    if (libevtx_file_get_number_of_records(f_, &n, &err) != 1) {
      libevtx_error_free(&err);
      return std::nullopt;
    }
    return n;
  }

  // The record's XML as libevtx renders it, into `out`; false when it cannot.
  bool render(int index, std::string& out) const {
    if (!f_) return false;
    libevtx_record_t* rec = nullptr;
    libevtx_error_t* err = nullptr;
    if (libevtx_file_get_record_by_index(f_, index, &rec, &err) != 1) {
      libevtx_error_free(&err);
      return false;
    }
    bool ok = false;
    std::size_t size = 0;
    if (libevtx_record_get_utf8_xml_string_size(rec, &size, &err) == 1 && size > 0 && size < (64u << 20)) {
      out.resize(size);
      if (libevtx_record_get_utf8_xml_string(rec, reinterpret_cast<std::uint8_t*>(out.data()), size, &err) == 1) {
        out.resize(std::strlen(out.c_str()));
        ok = true;
      } else {
        libevtx_error_free(&err);
      }
    } else {
      libevtx_error_free(&err);
    }
    libevtx_record_free(&rec, nullptr);
    return ok;
  }

 private:
  libevtx_file_t* f_ = nullptr;
};

// What a query can test of one record, and where the record is (56 bytes:
// a million records take 56 MB).
struct RecordFacts {
  enum : std::uint8_t { kEventId = 1, kLevel = 2, kRecordId = 4, kTime = 8 };
  std::uint64_t where = 0;  // .evtx: the record's index; export: its first byte
  std::uint64_t event_id = 0, level = 0, record_id = 0;
  std::int64_t time_seconds = 0;  // the event's time as a timeutil::Instant, kept in two fields
  std::uint32_t time_nanos = 0;   // so that the record stays small
  std::uint32_t length = 0;    // export: its bytes
  std::uint32_t provider = 0;  // into ChannelFile::providers
  std::uint8_t present = 0;

  void into(evtquery::EventFacts& f) const {
    f.event_id = present & kEventId ? std::optional<std::uint64_t>(event_id) : std::nullopt;
    f.level = present & kLevel ? std::optional<std::uint64_t>(level) : std::nullopt;
    f.record_id = present & kRecordId ? std::optional<std::uint64_t>(record_id) : std::nullopt;
    f.time = present & kTime ? std::optional<timeutil::Instant>(
                                   timeutil::Instant{time_seconds, static_cast<std::int32_t>(time_nanos)})
                             : std::nullopt;
  }
};

struct ChannelFile {
  fs::path path;
  std::uintmax_t size = 0;
  fs::file_time_type modified;
  bool evtx = false;
  std::unique_ptr<EvtxFile> file;      // .evtx
  std::size_t bom = 0;                 // export: bytes of a UTF-8 byte-order mark
  std::string utf16_text;              // a UTF-16 export, as UTF-8 (the records' offsets count in it)
  std::uint32_t unreadable = 0;        // records or events that could not be read
  bool readable = true;                // false: not a log at all
  std::vector<std::string> providers;  // each name once
  // Newest first by record id (ties in file order); a deque grows without
  // moving what it holds, so reading a large file never holds two copies.
  std::deque<RecordFacts> records;

  std::uint32_t provider_id(std::string_view name, std::map<std::string, std::uint32_t, std::less<>>& ids) {
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(providers.size());
    providers.emplace_back(name);
    ids.emplace(std::string(name), id);
    return id;
  }

  void keep(const evtquery::EventFacts& f, std::uint64_t where, std::uint32_t length,
            std::map<std::string, std::uint32_t, std::less<>>& ids) {
    RecordFacts r;
    r.where = where;
    r.length = length;
    r.provider = provider_id(f.provider, ids);
    if (f.event_id) r.event_id = *f.event_id, r.present |= RecordFacts::kEventId;
    if (f.level) r.level = *f.level, r.present |= RecordFacts::kLevel;
    if (f.record_id) r.record_id = *f.record_id, r.present |= RecordFacts::kRecordId;
    if (f.time) {
      r.time_seconds = f.time->seconds;
      r.time_nanos = static_cast<std::uint32_t>(f.time->nanos);
      r.present |= RecordFacts::kTime;
    }
    records.push_back(r);
  }

  // Record ids descending, records of the same id in file order. A file
  // almost always holds its records in ascending order already: then the
  // list is turned round in place (and each run of one id turned back),
  // which needs no second copy of it.
  void newest_first() {
    auto ascending = [](const RecordFacts& a, const RecordFacts& b) { return a.record_id < b.record_id; };
    if (std::is_sorted(records.begin(), records.end(), ascending)) {
      std::reverse(records.begin(), records.end());
      for (auto run = records.begin(); run != records.end();) {
        auto end = std::find_if(run, records.end(), [&](const RecordFacts& r) { return r.record_id != run->record_id; });
        std::reverse(run, end);
        run = end;
      }
      return;
    }
    std::stable_sort(records.begin(), records.end(), [](const RecordFacts& a, const RecordFacts& b) {
      return a.record_id > b.record_id;  // 0 when there is none
    });
  }
};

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

// One event element at the start of `chunk`, without its RenderingInfo, and
// where it ends; none when it is malformed: a reader error before its end
// tag, or text standing directly inside <Event> or <System> (Event Viewer's
// XML view pasted as text carries "-" markers there).
std::optional<std::pair<std::string, std::size_t>> read_one_event(std::string_view chunk) {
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
      return std::make_pair(std::move(current), r.token_end());
    } else if (t == xml::Token::Empty && n == "Event" && r.depth() == 0) {
      return std::make_pair(std::string(chunk.substr(0, r.token_end())), r.token_end());
    }
  }
}

// Calls `each(begin, end, text)` for every well-formed <Event> element of an
// export, with its text without RenderingInfo. Answers how many events were
// malformed, or none when the file is no event export at all.
template <class Each>
std::optional<std::uint32_t> for_each_exported_event(std::string_view doc, Each each) {
  const auto starts = event_starts(doc);
  if (!is_export_prolog(doc.substr(0, starts.empty() ? doc.size() : starts.front()))) return std::nullopt;
  std::uint32_t malformed = 0, good = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : doc.size();
    if (auto ev = read_one_event(doc.substr(starts[i], end - starts[i]))) {
      each(starts[i], starts[i] + ev->second, ev->first);
      ++good;
    } else {
      ++malformed;
    }
  }
  // Nothing but malformed events: not readable as a log.
  if (good == 0 && malformed > 0) return std::nullopt;
  return malformed;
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

std::optional<std::string> read_bytes(const fs::path& p, std::uint64_t offset, std::size_t length) {
  auto in = SharedReadFile::open(p);
  if (!in || !in.value().seek(offset)) return std::nullopt;
  std::string s(length, '\0');
  auto got = in.value().read_full(s.data(), length);
  if (!got || got.value() != length) return std::nullopt;
  return s;
}

std::atomic<long> g_readings{0};

// Every record of the file read and rendered once, its facts kept.
std::shared_ptr<ChannelFile> index_channel_file(const fs::path& path, bool evtx, std::uintmax_t size,
                                                fs::file_time_type modified) {
  g_readings.fetch_add(1, std::memory_order_relaxed);
  auto c = std::make_shared<ChannelFile>();
  c->path = path;
  c->size = size;
  c->modified = modified;
  c->evtx = evtx;
  std::map<std::string, std::uint32_t, std::less<>> ids;
  if (evtx) {
    c->file = std::make_unique<EvtxFile>(path);
    const auto count = c->file->count();
    c->readable = count.has_value();
    std::string xml;
    for (int i = 0; i < count.value_or(0); ++i) {
      if (c->file->render(i, xml))
        c->keep(evtquery::facts_of(xml), static_cast<std::uint64_t>(i), 0, ids);
      else
        ++c->unreadable;
    }
  } else if (auto mapped = MappedFile::open(path)) {
    const auto bytes = mapped->bytes();
    std::string_view d(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (d.starts_with("\xEF\xBB\xBF")) {
      c->bom = 3;
      d.remove_prefix(3);
    } else if (d.starts_with("\xFF\xFE") || d.starts_with("\xFE\xFF")) {
      c->utf16_text = text::utf16_to_utf8(utf16_units(d.substr(2), d[0] == '\xFF'));
      d = c->utf16_text;
    }
    // The pages already read are handed back as the reading moves on, so
    // the export costs no more memory than its longest event whatever its
    // size (a page touched again is read again from the file).
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t released = 0;
    const bool mapped_text = c->utf16_text.empty();
    const auto malformed = for_each_exported_event(d, [&](std::size_t begin, std::size_t end, const std::string& text) {
      c->keep(evtquery::facts_of(text), begin, static_cast<std::uint32_t>(std::min<std::size_t>(end - begin, UINT32_MAX)),
              ids);
      const std::size_t upto = (c->bom + end) / page * page;
      if (mapped_text && upto >= released + (8u << 20)) {
        ::madvise(const_cast<std::uint8_t*>(bytes.data()) + released, upto - released, MADV_DONTNEED);
        released = upto;
      }
    });
    c->readable = malformed.has_value();
    c->unreadable = malformed.value_or(0);
  } else {
    c->readable = false;
  }
  c->newest_first();
  return c;
}

// The event of `r` as the event log renders it; none when it cannot be read again.
std::optional<std::string> render_record(const ChannelFile& c, const RecordFacts& r) {
  if (c.evtx) {
    std::string xml;
    if (!c.file || !c.file->render(static_cast<int>(r.where), xml)) return std::nullopt;
    return evtquery::unpad_hex_data(xml);
  }
  std::error_code ec;
  if (fs::file_size(c.path, ec) != c.size || fs::last_write_time(c.path, ec) != c.modified) return std::nullopt;
  auto bytes = c.utf16_text.empty() ? read_bytes(c.path, c.bom + r.where, r.length)
                                    : std::optional<std::string>(c.utf16_text.substr(r.where, r.length));
  if (!bytes) return std::nullopt;
  std::optional<std::string> out;
  for_each_exported_event(*bytes, [&](std::size_t, std::size_t, const std::string& text) {
    if (!out) out = text;
  });
  return out;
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

struct OpenQuery {
  std::shared_ptr<const ChannelFile> file;
  std::uint32_t unreadable = 0;
  std::vector<std::uint32_t> matches;  // into file->records, newest first
  std::size_t next = 0;
};

class LinuxEventLog final : public EventLogApi {
 public:
  EvtHandle query(std::u16string_view channel16, std::u16string_view query16, std::uint32_t,
                  std::uint32_t* error) override {
    const std::string channel = text::utf16_to_utf8(channel16);
    auto stem = channel_file_stem(channel);
    if (!stem) return refuse(error, win32::kEvtChannelNotFound);
    auto filter = evtquery::parse_query(text::utf16_to_utf8(query16), channel);
    const fs::path folder = map_windows_path("C:\\Windows\\System32\\winevt\\Logs");
    std::error_code ec;
    const auto evtx = folder / (*stem + ".evtx");
    const auto xml = folder / (*stem + ".xml");
    fs::path path;
    bool is_evtx = false;
    if (fs::is_regular_file(evtx, ec)) {
      path = evtx;
      is_evtx = true;
    } else if (fs::is_regular_file(xml, ec)) {
      path = xml;
    } else {
      return refuse(error, win32::kEvtChannelNotFound);
    }
    if (!filter) return refuse(error, win32::kEvtInvalidQuery);
    auto file = channel_file(path, is_evtx);
    // An unreadable log is no evidence of a healthy PC: the query fails.
    if (!file->readable) return refuse(error, win32::kEventLogFileCorrupt);
    const auto now = clock().now();
    auto q = std::make_unique<OpenQuery>();
    q->unreadable = file->unreadable;
    evtquery::EventFacts facts;
    for (std::size_t i = 0; i < file->records.size(); ++i) {
      const RecordFacts& r = file->records[i];
      facts.provider = file->providers[r.provider];
      r.into(facts);
      if (filter->matches(facts, now)) q->matches.push_back(static_cast<std::uint32_t>(i));
    }
    q->file = std::move(file);
    std::lock_guard lock(mu_);
    const EvtHandle h = ++last_handle_;
    queries_[h] = std::move(q);
    return h;
  }

  bool next(EvtHandle query, std::uint32_t wanted, EvtHandle* out, std::uint32_t, std::uint32_t* returned,
            std::uint32_t* error) override {
    *returned = 0;
    std::lock_guard read(files_mu_);  // before mu_, as in query()
    std::lock_guard lock(mu_);
    auto it = queries_.find(query);
    if (it == queries_.end()) {
      *error = win32::kInvalidHandle;
      return false;
    }
    OpenQuery& q = *it->second;
    // A record that cannot be read again is passed over, as a record that
    // libevtx could not read the first time was.
    while (*returned < wanted && q.next < q.matches.size()) {
      auto t = render_record(*q.file, q.file->records[q.matches[q.next++]]);
      if (!t) continue;
      const EvtHandle h = ++last_handle_;
      events_[h] = text::utf8_to_utf16(*t);
      out[(*returned)++] = h;
    }
    if (*returned == 0) {
      *error = win32::kNoMoreEvtItems;
      return false;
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

  std::uint32_t unreadable_events(EvtHandle query) override {
    std::lock_guard lock(mu_);
    auto it = queries_.find(query);
    return it == queries_.end() ? 0 : it->second->unreadable;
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

  // The facts of a file, read now unless kept from a reading of the same
  // file (same size and modification time).
  std::shared_ptr<const ChannelFile> channel_file(const fs::path& path, bool evtx) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    const auto modified = fs::last_write_time(path, ec);
    std::lock_guard read(files_mu_);
    auto& kept = files_[path.string()];
    if (!kept || kept->size != size || kept->modified != modified || kept->evtx != evtx)
      kept = index_channel_file(path, evtx, size, modified);
    return kept;
  }

  std::mutex mu_;
  EvtHandle last_handle_ = 0;
  std::map<EvtHandle, std::unique_ptr<OpenQuery>> queries_;
  std::map<EvtHandle, std::u16string> events_;
  // Reading files (and libevtx, which is not shared between threads) under one lock.
  std::mutex files_mu_;
  std::map<std::string, std::shared_ptr<ChannelFile>> files_;
};

}  // namespace

long channel_file_readings_for_tests() { return g_readings.load(std::memory_order_relaxed); }

EventLogApi& default_event_log_api() {
  static LinuxEventLog log;
  return log;
}

}  // namespace zov::platform
