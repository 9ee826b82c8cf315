// The stand-in event log of the Linux build: XML exports and .evtx files under
// a fixture drive C:, the query subset, record order and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "logs_mod/event_access.hpp"
#include "logs_mod/log_analysis.hpp"
#include "platform/clock.hpp"
#include "platform/linux/event_log_files.hpp"
#include "support/fake_event_log.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::logs {
namespace {

namespace fs = std::filesystem;

// Each provider is tied to its own ids, so an id alone does not select an event. The window is in
// milliseconds: 2592000000 is 30 days of 86400000. The text serves as the yardstick for what
// system_query builds.
const std::string kSystemQuery =
    "*[System[((Provider[@Name='Microsoft-Windows-Kernel-Power'] and EventID=41) or "
    "((Provider[@Name='Microsoft-Windows-WER-SystemErrorReporting'] or Provider[@Name='BugCheck']) and EventID=1001) "
    "or (Provider[@Name='EventLog'] and EventID=6008) or (Provider[@Name='volmgr'] and (EventID=46 or EventID=161)) "
    "or (Provider[@Name='Microsoft-Windows-Kernel-Thermal'] and EventID=86) or "
    "(Provider[@Name='Microsoft-Windows-WHEA-Logger'] and (EventID=1 or EventID=17 or EventID=18 or EventID=19 or "
    "EventID=20 or EventID=46 or EventID=47)) or (Provider[@Name='Display'] and EventID=4101) or "
    "((Provider[@Name='disk'] or Provider[@Name='stornvme'] or Provider[@Name='storahci'] or "
    "Provider[@Name='Ntfs']) and (EventID=7 or EventID=51 or EventID=55 or EventID=129 or EventID=153)) or "
    "(Provider[@Name='Service Control Manager'] and (EventID=7031 or EventID=7034))) and "
    "TimeCreated[timediff(@SystemTime) <= 2592000000]]]";

// A text that does not parse becomes "?", so a failing comparison shows its place in the list
// instead of the helper reading an empty optional.
std::vector<std::string> record_ids(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) {
    auto ev = parse_event_xml(t);
    out.push_back(ev ? ev->record_id : "?");
  }
  return out;
}

// The drive variable makes the fixture folder play drive C:. With the clock held at 15 March 2024,
// a 30-day window reaches back to 14 February, so the results do not depend on the day the tests
// run.
class XmlExportLog : public ::testing::Test {
 protected:
  test::ScopedEnv drive_{"ZOV_SYSTEM_DRIVE", std::string(ZOV_FIXTURES_DIR) + "/eventlog/xml_drive"};
  test::FixedNow now_{"2024-03-15T00:00:00Z"};
};

TEST_F(XmlExportLog, TheSystemQuerySelectsByProviderAndIdInRecordOrderNewestFirst) {
  auto r = query_event_log("System", kSystemQuery, 300);
  ASSERT_TRUE(r) << r.error();
  // Decoys of the same ids from other providers (102, 105), an id outside the
  // list (106) and an event older than the window (107) are left out; "Disk"
  // and "service control manager" match ignoring case; 104 is older than 103
  // yet comes first by its record id.
  EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"109", "108", "104", "103", "101"}));
}

TEST_F(XmlExportLog, TheStructuredSystemQuerySelectsWhatTheSingleExpressionDid) {
  auto single = query_event_log("System", kSystemQuery, 300);
  auto structured = query_event_log("System", system_query(2592000000), 300);
  ASSERT_TRUE(single);
  ASSERT_TRUE(structured) << structured.error();
  // Ids are compared first because a mismatch there is short to read; the next line then requires
  // the full texts to be equal too.
  EXPECT_EQ(record_ids(structured.value()), record_ids(single.value()));
  EXPECT_EQ(structured.value(), single.value());
}

TEST_F(XmlExportLog, TheApplicationQueryTakesOnlyTheCrashAndHangProviders) {
  auto r = query_event_log("Application", application_query(2592000000), 300);
  ASSERT_TRUE(r) << r.error();
  // 503 is another program's own 1000, 504 a 1000 of the hang provider.
  EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"502", "501"}));
  // The same ids without a provider condition bring back 503 and 504 as well, which shows that the
  // provider, and not the id or a missing record, kept them out above.
  auto all = query_event_log("Application", "*[System[(EventID=1000 or EventID=1002)]]", 300);
  ASSERT_TRUE(all);
  EXPECT_EQ(record_ids(all.value()), (std::vector<std::string>{"504", "503", "502", "501"}));
}

// The limit is applied after the records are ordered, so it keeps the first two of the five that
// the query selects.
TEST_F(XmlExportLog, TheLimitKeepsTheNewestRecords) {
  auto r = query_event_log("System", kSystemQuery, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"109", "108"}));
}

// This clock takes over from the fixture's for the rest of the test. Thirty days before 1 June is
// 2 May, after the logged events, so the query succeeds with an empty list.
TEST_F(XmlExportLog, TheLookBackUsesTheSameClock) {
  test::FixedNow later("2024-06-01T00:00:00Z");
  auto r = query_event_log("System", kSystemQuery, 300);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

// Both bounds belong to the window, as >= and <= say. Record 102 appears here although the system
// query leaves it out, because this expression has no provider condition.
TEST_F(XmlExportLog, TheTimeWindowComparesInstantsInclusively) {
  auto r = query_event_log(
      "System",
      "*[System[TimeCreated[@SystemTime >= '2024-03-10T10:00:00.000Z' and @SystemTime <= '2024-03-10T10:00:05.000Z']]]",
      5);
  ASSERT_TRUE(r);
  EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"102", "101"}));
  // 109 is 123.4 microseconds after midnight: as text ".0001234Z" would sort
  // before ".000Z"; as an instant it is after the end.
  auto edge = query_event_log(
      "System",
      "*[System[TimeCreated[@SystemTime >= '2024-03-11T23:59:00.000Z' and @SystemTime <= '2024-03-12T00:00:00.000Z']]]",
      5);
  ASSERT_TRUE(edge);
  EXPECT_TRUE(edge->empty());
}

// The parentheses make Level=2 apply to both ids. Without them "and" would bind tighter than "or",
// and events with id 1 would pass at whatever level they have.
TEST_F(XmlExportLog, LevelAndParenthesesAndTheStructuredForm) {
  auto level = query_event_log("System", "*[System[(EventID=1 or EventID=7) and Level=2]]", 10);
  ASSERT_TRUE(level);
  EXPECT_EQ(record_ids(level.value()), (std::vector<std::string>{"104", "103", "102"}));
  // The expression sits inside XML here, so its <= is written as &lt;= and has to be unescaped
  // before it is read. 604800000 ms is seven days. The matches of both Selects come back as one
  // list, newest first, not one list per Select.
  auto list = query_event_log(
      "System",
      "<QueryList><Query Id=\"0\" Path=\"System\">"
      "<Select Path=\"System\">*[System[Provider[@Name='disk'] and EventID=7]]</Select>"
      "<Select Path=\"System\">*[System[Provider[@Name='Display'] and EventID=4101 and "
      "TimeCreated[timediff(@SystemTime) &lt;= 604800000]]]</Select>"
      "</Query></QueryList>",
      10);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(record_ids(list.value()), (std::vector<std::string>{"108", "104"}));
}

// Exports can carry a RenderingInfo block with display text beside the event's own data. It must
// be gone from the returned text, while the event's data values stay as they were.
TEST_F(XmlExportLog, RenderingInfoIsStrippedAndTheUnwrappedFormIsRead) {
  auto sys = query_event_log("System", "*[System[EventID=4101]]", 5);
  ASSERT_TRUE(sys);
  ASSERT_EQ(sys->size(), 1u);
  EXPECT_EQ(sys->front().find("RenderingInfo"), std::string::npos);
  auto ev = parse_event_xml(sys->front());
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data_values, std::vector<std::string>{"nvlddmkm"});
  auto app = query_event_log("Application", "*[System[EventID=1002]]", 300);
  ASSERT_TRUE(app);
  EXPECT_EQ(record_ids(app.value()), (std::vector<std::string>{"502"}));
}

TEST_F(XmlExportLog, AnythingOutsideTheSubsetIs15001AndAMissingChannel15007) {
  // An unsupported query has to fail instead of matching nothing, since an empty list would read
  // as a quiet log. The cases cover an unknown operator, a form without the star, an empty query,
  // an unclosed bracket, an unsupported field, trailing text, a Suppress element and a Query path
  // that differs from the channel asked for.
  for (std::string q : {"*[System[EventID!=7]]", "Event/System", "", "*[System[EventID=7]", "*[System[Task=3]]",
                        "*[System[EventID=7]] extra", "<QueryList><Query Path='System'><Suppress Path='System'>*"
                        "</Suppress></Query></QueryList>",
                        "<QueryList><Query Path='Security'><Select>*[System[EventID=1]]</Select></Query></QueryList>"}) {
    auto r = query_event_log("System", q, 5);
    ASSERT_FALSE(r) << q;
    EXPECT_EQ(r.error(), "System 채널 조회 실패 (Win32 error 15001)") << q;
  }
  // A channel name with dots or a separator is answered like a missing channel and is not followed
  // as a path, although a System log does exist in this fixture.
  for (std::string ch : {"Nope", "../System", "..", "Logs\\System"}) {
    auto r = query_event_log(ch, "*[System[EventID=7]]", 5);
    ASSERT_FALSE(r) << ch;
    EXPECT_EQ(r.error(), ch + " 채널 조회 실패 (Win32 error 15007)");
  }
}

// Logs under a drive of its own, written by each test.
class WrittenLog : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(logs_); }
  void put(const std::string& name, const std::string& bytes) { test::write_text(logs_ / name, bytes); }
  // The members below are built in declaration order and depend on it: logs_ and the two
  // environment values take their path from drive_, which therefore comes first and is removed
  // last.
  test::TempDir drive_;
  fs::path logs_ = drive_.path() / "Windows/System32/winevt/Logs";
  test::ScopedEnv env_{"ZOV_SYSTEM_DRIVE", drive_.path().string()};
  test::ScopedEnv local_{"LOCALAPPDATA", drive_.path().string()};
  test::FixedNow now_{"2024-03-15T00:00:00Z"};
  // A time window with no provider or id condition, so a recent event is returned whatever wrote
  // it.
  const std::string month_ = "*[System[TimeCreated[timediff(@SystemTime) <= 2592000000]]]";
};

// The day of the month is the last digit of the record id, so record "207" is dated 2024-03-07 and
// higher ids get later dates. The digit has to be 1 to 9, because 0 would make day 00. The data
// argument is inserted as raw XML.
std::string system_event(int id, const std::string& provider, const std::string& record, const std::string& data = "") {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" + provider +
         "'/><EventID>" + std::to_string(id) + "</EventID><Level>2</Level><TimeCreated SystemTime='2024-03-0" +
         record.substr(record.size() - 1) + "T08:00:00.0000000Z'/><EventRecordID>" + record +
         "</EventRecordID><Channel>System</Channel></System><EventData>" + data + "</EventData></Event>\r\n";
}

// An unreadable log is no evidence of a healthy PC: the query fails and the
// analysis says so, instead of a clean verdict.
TEST_F(WrittenLog, ALogThatCannotBeReadFailsTheQueryAndTheAnalysisWarns) {
  std::string random_bytes(65536, '\0');
  // A xorshift generator with a fixed start fills the file with the same noise on each run, so a
  // failure can be repeated. The start value must not be zero, as shifts and xors of zero stay
  // zero.
  std::uint32_t x = 2463534242u;
  for (auto& c : random_bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"System.evtx", random_bytes},
      {"System.evtx", "ElfFile"},
      {"System.xml", "this is not an event export\n"},
      {"System.xml", "{\"Events\": []}"},
      {"System.xml", "<html><body>System</body></html>"},
      // Event Viewer's XML view copied as text: "-" markers before elements.
      {"System.xml", "- <Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\">\n"
                     "- <System>\n  <Provider Name=\"Microsoft-Windows-Kernel-Power\" />\n  <EventID>41</EventID>\n"
                     "  <TimeCreated SystemTime=\"2024-03-10T08:00:00.0000000Z\" />\n  <EventRecordID>1</EventRecordID>\n"
                     "  </System>\n  </Event>\n"},
  };
  for (const auto& c : cases) {
    // Either file name can serve the channel, so both are removed first; a file left from the
    // previous case could otherwise answer for this one.
    for (const char* f : {"System.evtx", "System.xml"}) fs::remove(logs_ / f);
    put(c.file, c.bytes);
    auto r = query_event_log("System", month_, 300);
    ASSERT_FALSE(r) << c.file << ": " << c.bytes.substr(0, 40);
    EXPECT_EQ(r.error(), "System 채널 조회 실패 (Win32 error 1500)");
    // The analysis has no error return for this. It passes the query's sentence on as its first
    // warning, so the two texts must be identical.
    const auto a = analyze_event_logs(30);
    ASSERT_FALSE(a.warnings.empty());
    EXPECT_EQ(a.warnings.front(), "System 채널 조회 실패 (Win32 error 1500)") << c.file;
  }
  // An export without events, with or without its wrapper, is a log with no events.
  for (const char* empty : {"", "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<Events>\r\n</Events>\r\n", "<Events/>"}) {
    for (const char* f : {"System.evtx", "System.xml"}) fs::remove(logs_ / f);
    put("System.xml", empty);
    auto r = query_event_log("System", month_, 300);
    ASSERT_TRUE(r) << empty << r.error();
    EXPECT_TRUE(r->empty());
  }
}

// What Windows PowerShell 5.1 writes for "Get-WinEvent ... | % { $_.ToXml() } > System.xml".
TEST_F(WrittenLog, AUtf16ExportWithItsByteOrderMarkIsRead) {
  const std::string utf8 =
      test::read_text(fs::path(ZOV_FIXTURES_DIR) / "eventlog/xml_drive/Windows/System32/winevt/Logs/System.xml");
  const std::u16string units = text::utf8_to_utf16(utf8);
  // The mark at the start tells the byte order: FF FE means the low byte comes first, FE FF the
  // high byte. The fixture text is written both ways and must select the same records as its UTF-8
  // form.
  for (const bool little : {true, false}) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      // The braces build a string of exactly two chars, zero bytes included. "<" becomes 3C 00 or
      // 00 3C; building it from a C string would stop at the zero.
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    put("System.xml", bytes);
    auto r = query_event_log("System", kSystemQuery, 300);
    ASSERT_TRUE(r) << little << r.error();
    EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"109", "108", "104", "103", "101"})) << little;
  }
}

// One malformed event hides only itself; the analysis counts it in a warning.
TEST_F(WrittenLog, AMalformedEventAmongGoodOnesIsSkippedAndCounted) {
  std::string doc = "\xEF\xBB\xBF<Events>\r\n";
  doc += system_event(7, "Disk", "201", "<Data>\\Device\\Harddisk0\\DR0</Data>");
  doc += system_event(7031, "Service Control Manager", "202", "<Data Name='param1'>Spooler</Data>");
  doc += system_event(46, "volmgr", "203");
  doc += system_event(129, "stornvme", "204");
  // Its Data element is never closed.
  doc += "<Event><System><Provider Name='Disk'/><EventID>7</EventID><EventRecordID>205</EventRecordID></System>"
         "<EventData><Data>broken</EventData></Event>\r\n";
  doc += system_event(4101, "Display", "206", "<Data>nvlddmkm</Data>");
  doc += system_event(7034, "Service Control Manager", "207", "<Data Name='param1'>Audio</Data>");
  doc += system_event(51, "disk", "208");
  doc += "</Events>\r\n";
  put("System.xml", doc);

  std::uint32_t unreadable = 0;
  auto r = query_event_log("System", month_, 300, &unreadable);
  ASSERT_TRUE(r) << r.error();
  // Record 205 is missing, yet 206 to 208 behind it are there, so reading resumes at the next
  // event after a broken one. The count goes out through the fourth argument, and the result
  // itself is still a success.
  EXPECT_EQ(record_ids(r.value()), (std::vector<std::string>{"208", "207", "206", "204", "203", "202", "201"}));
  EXPECT_EQ(unreadable, 1u);

  const auto a = analyze_event_logs(30);
  EXPECT_NE(std::find(a.warnings.begin(), a.warnings.end(),
                      "System 채널의 손상된 이벤트 1건을 읽지 못해 분석에서 제외했습니다"),
            a.warnings.end());
  EXPECT_EQ(a.sudden_reboot.gpu_tdr_events, 1u);  // the display driver's event after the broken one
  // Eight events were written and one is broken, which leaves seven. Each of them uses a provider
  // and id pair that the system query selects, otherwise the timeline would be shorter.
  EXPECT_EQ(a.timeline.size(), 7u);
}

// A real .evtx under a drive of its own.
class EvtxLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs_);
    fs::copy_file(sample_, logs_ / "Application.evtx");
    // copy_file takes over the permissions of its source, so a read-only fixture would leave a
    // read-only copy. The owner gets write access because a test replaces this file.
    fs::permissions(logs_ / "Application.evtx", fs::perms::owner_read | fs::perms::owner_write);
  }
  test::TempDir drive_;
  fs::path logs_ = drive_.path() / "Windows/System32/winevt/Logs";
  fs::path sample_ = fs::path(ZOV_FIXTURES_DIR) / "evtx/Application_no_crc32.evtx";
  test::ScopedEnv env_{"ZOV_SYSTEM_DRIVE", drive_.path().string()};
  test::FixedNow now_{"2021-04-02T00:00:00Z"};
  // 7776000000 ms is 90 days. From the fixed 2 April 2021 the window reaches back to 2 January
  // 2021.
  const std::string all_ = "*[System[TimeCreated[timediff(@SystemTime) <= 7776000000]]]";
};

// What libevtx's own exporter printed for the same file.
// One event of an export, as the event log renders it.
std::string exported_event(int record, const std::string& provider, int id, const std::string& time,
                           const std::string& data) {
  // The RenderingInfo block holds a second Level, a word and not a number, next to the numeric one
  // in System. This lets the tests run on events shaped like a rendered export.
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" + provider +
         "'/><EventID>" + std::to_string(id) + "</EventID><Level>4</Level><TimeCreated SystemTime='" + time +
         "'/><EventRecordID>" + std::to_string(record) + "</EventRecordID><Channel>System</Channel></System>"
         "<EventData><Data Name='x'>" + data + "</Data></EventData>"
         "<RenderingInfo Culture='ko-KR'><Level>정보</Level></RenderingInfo></Event>\n";
}

// An analysis used to read and render the whole System file for its own
// query and again for the look-back of each incident: it reads it once, and
// a file that changes (size or modification time) is read afresh.
TEST(ChannelFiles, AnAnalysisReadsEachFileOnceAndAChangedFileAfresh) {
  test::TempDir drive;
  const fs::path logs = drive / "Windows/System32/winevt/Logs";
  fs::create_directories(logs);
  // Replaces the whole file on each call. The extra event makes the file longer, so the change
  // shows in its size even if both writes get the same modification time. Each Kernel-Power event
  // follows a service event, by ten minutes the first time and by five the second.
  auto write = [&](const std::string& extra) {
    std::ofstream out(logs / "System.xml", std::ios::binary | std::ios::trunc);
    out << "<Events>" << exported_event(1, "Service Control Manager", 7036, "2024-03-09T23:50:00.0000000Z", "before one")
        << exported_event(2, "Microsoft-Windows-Kernel-Power", 41, "2024-03-10T00:00:00.0000000Z", "0")
        << exported_event(3, "Service Control Manager", 7036, "2024-03-11T23:55:00.0000000Z", "before two")
        << exported_event(4, "Microsoft-Windows-Kernel-Power", 41, "2024-03-12T00:00:00.0000000Z", "0") << extra
        << "</Events>";
  };
  write("");
  test::ScopedEnv env("ZOV_SYSTEM_DRIVE", drive.path().string());
  test::FixedNow now("2024-03-15T00:00:00Z");
  test::PinnedTz tz;
  // The counter may already have moved in earlier tests, so the checks below compare differences
  // from this point.
  const long before = platform::channel_file_readings_for_tests();
  const LogAnalysis a = analyze_event_logs(30);
  // One reading has to serve the main query and the look-back of both incidents.
  EXPECT_EQ(platform::channel_file_readings_for_tests() - before, 1);
  ASSERT_EQ(a.sudden_reboot.incidents.size(), 2u);
  // Incidents are listed newest first, so index 0 is the one of 12 March. Its preceding event at
  // 23:55 UTC is shown as 08:55 because the pinned zone is nine hours ahead.
  EXPECT_EQ(a.sudden_reboot.incidents[0].last_active_event,
            std::optional<std::string>("08:55:00 [Service Control Manager #7036] (before two)"));
  EXPECT_EQ(a.sudden_reboot.incidents[1].last_active_event,
            std::optional<std::string>("08:50:00 [Service Control Manager #7036] (before one)"));

  // A third incident written since: the next analysis reads the file again.
  write(exported_event(5, "Microsoft-Windows-Kernel-Power", 41, "2024-03-13T00:00:00.0000000Z", "0"));
  const LogAnalysis b = analyze_event_logs(30);
  EXPECT_EQ(platform::channel_file_readings_for_tests() - before, 2);
  EXPECT_EQ(b.sudden_reboot.incidents.size(), 3u);
  // Nothing was written since the last analysis, so the counter stays at 2 and the kept reading
  // must still give three incidents.
  const LogAnalysis c = analyze_event_logs(30);
  EXPECT_EQ(platform::channel_file_readings_for_tests() - before, 2);
  EXPECT_EQ(c.sudden_reboot.incidents.size(), 3u);
}

// Records in file order with ascending ids (the usual file) and with ids out
// of order come newest first by id; records of one id keep their file order.
TEST(ChannelFiles, NewestFirstByIdWithTiesInFileOrder) {
  struct Case {
    std::vector<int> ids;
    std::vector<std::string> expected;  // data texts in query order
  };
  // Data texts are letters in file order. For ids 1, 2, 2, 3 the events are a, b, c, d: d has the
  // highest id, b and c share id 2 and keep their order, and a comes last. Simply reversing the
  // file would give d, c, b, a and break the tie rule.
  const Case cases[] = {
      {{1, 2, 2, 3}, {"d", "b", "c", "a"}},
      {{3, 1, 2, 2}, {"a", "c", "d", "b"}},
      {{5, 5, 5}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    test::TempDir drive;
    const fs::path logs = drive / "Windows/System32/winevt/Logs";
    fs::create_directories(logs);
    {
      // The inner block closes the stream before the query runs, so the events have been written
      // out by then. They are written without an Events wrapper around them.
      std::ofstream out(logs / "System.xml", std::ios::binary);
      for (std::size_t i = 0; i < c.ids.size(); ++i)
        out << exported_event(c.ids[i], "disk", 7, "2024-03-10T00:00:00.0000000Z", std::string(1, static_cast<char>('a' + i)));
    }
    test::ScopedEnv env("ZOV_SYSTEM_DRIVE", drive.path().string());
    auto r = query_event_log("System", "*[System[EventID=7]]", 10);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> got;
    for (const auto& t : r.value()) {
      auto ev = parse_event_xml(t);
      got.push_back(ev && !ev->data_values.empty() ? ev->data_values[0] : "?");
    }
    EXPECT_EQ(got, c.expected);
  }
}

std::vector<ParsedEvent> exported_records() {
  const std::string text = test::read_text(fs::path(ZOV_FIXTURES_DIR) / "evtx/Application_no_crc32.evtxexport.xml");
  std::vector<ParsedEvent> out;
  std::size_t pos = 0;
  // The space after "<Event" keeps the search from stopping at Events, EventID or EventData, which
  // begin with the same letters.
  while ((pos = text.find("<Event ", pos)) != std::string::npos) {
    const auto end = text.find("</Event>", pos);
    // The 8 is the length of "</Event>", so the cut includes the end tag. An event that does not
    // parse is left out here, which the caller notices by checking for 17 records.
    if (auto ev = parse_event_xml(text.substr(pos, end + 8 - pos))) out.push_back(*ev);
    pos = end;
  }
  return out;
}

TEST_F(EvtxLog, RecordsProvidersAndTimesAgreeWithTheExporter) {
  auto expected = exported_records();
  ASSERT_EQ(expected.size(), 17u);
  std::reverse(expected.begin(), expected.end());  // the exporter goes oldest first
  auto r = query_event_log("Application", all_, 300);
  ASSERT_TRUE(r) << r.error();
  // Has to stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(r->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto ev = parse_event_xml(r.value()[i]);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->record_id, expected[i].record_id);
    EXPECT_EQ(ev->provider, expected[i].provider);
    EXPECT_EQ(ev->event_id, expected[i].event_id);
    // Times are compared as milliseconds, since the two sources may write the fraction with
    // different numbers of digits. The check after it is needed because two unreadable times would
    // both give 0 and so agree.
    EXPECT_EQ(format_event_time(ev->time_created).ms, format_event_time(expected[i].time_created).ms);
    EXPECT_NE(format_event_time(ev->time_created).ms, 0);
  }
  EXPECT_EQ(parse_event_xml(r->back())->record_id, "426");
}

TEST_F(EvtxLog, ProviderCaseAndTheWindowApplyToEvtxToo) {
  // The provider is spelled in lower case on purpose: names from an .evtx file must match ignoring
  // case, as they do for XML exports.
  auto spp = query_event_log("Application", "*[System[Provider[@Name='microsoft-windows-security-spp']]]", 300);
  ASSERT_TRUE(spp);
  EXPECT_EQ(spp->size(), 6u);
  // Ninety days before 1 January 2022 is 3 October 2021, so the records that matched under the
  // fixture's clock now fall outside the window.
  test::FixedNow later("2022-01-01T00:00:00Z");
  auto none = query_event_log("Application", all_, 300);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(EvtxLog, DataTextsComeOutAsTheExporterPrintedThem) {
  auto r = query_event_log("Application", all_, 300);
  ASSERT_TRUE(r);
  auto expected = exported_records();
  std::size_t compared = 0;
  for (const auto& text : r.value()) {
    auto ev = parse_event_xml(text);
    // Events are paired by record id and not by position, so this test does not rely on the order
    // of either list.
    for (const auto& ex : expected)
      if (ex.record_id == ev->record_id) {
        EXPECT_EQ(ev->data_values, ex.data_values) << ev->record_id;
        ++compared;
      }
  }
  // Without this count the test would pass if no ids matched, because the comparison inside the
  // loop would never run.
  EXPECT_EQ(compared, 17u);
}

TEST_F(EvtxLog, ADamagedFileGivesWhatCanBeReadOrFailsAsCorrupt) {
  const std::string whole = test::read_text(sample_);
  struct Damage {
    std::string name;
    std::string bytes;
    bool readable;  // the header holds: the records that survive are read, the others counted
  };
  std::string bad_chunk = whole;
  // An .evtx file starts with a 4096-byte file header, and a chunk begins with a 512-byte header
  // of its own. The overwrite therefore starts at 4608, where the first chunk's records begin, and
  // leaves both headers whole.
  for (std::size_t i = 4096 + 512; i < 4096 + 512 + 4000 && i < bad_chunk.size(); ++i) bad_chunk[i] = '\xFF';
  std::string bad_header = whole;
  for (std::size_t i = 0; i < 128; ++i) bad_header[i] = '\0';
  // The first case keeps 24096 bytes, so the file header is complete and the chunk is cut off. The
  // last three lack a usable file header and must fail as a whole, the empty file included; an
  // empty System.xml, by contrast, counts as a log without events.
  const Damage cases[] = {{"truncated in the chunk", whole.substr(0, 4096 + 20000), true},
                          {"a chunk overwritten", bad_chunk, true},
                          {"truncated in the header", whole.substr(0, 100), false},
                          {"no header", bad_header, false},
                          {"empty", "", false}};
  for (const auto& d : cases) {
    fs::remove(logs_ / "Application.evtx");
    test::write_text(logs_ / "Application.evtx", d.bytes);
    std::uint32_t unreadable = 0;
    auto r = query_event_log("Application", all_, 300, &unreadable);
    if (!d.readable) {
      ASSERT_FALSE(r) << d.name;
      EXPECT_EQ(r.error(), "Application 채널 조회 실패 (Win32 error 1500)") << d.name;
      continue;
    }
    ASSERT_TRUE(r) << d.name << ": " << r.error();
    // An upper bound and not an exact sum: a record may not be both returned and counted as
    // unreadable, but records in a part that was cut away need not be counted.
    EXPECT_LE(r->size() + unreadable, 17u) << d.name;
    for (const auto& t : r.value()) EXPECT_TRUE(parse_event_xml(t).has_value()) << d.name;
  }
}

}  // namespace
}  // namespace zov::logs
