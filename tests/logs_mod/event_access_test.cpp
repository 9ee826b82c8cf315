/*
 * Checks the path from a Windows event log to parsed records: query_event_log fetches XML texts,
 * parse_event_xml turns a text into fields, and small helpers read times, numbers and registry
 * DWORDs. The parser and number tests feed in literal text, while the registry and query tests
 * work through fakes. A fake has to be filled and installed by its Scoped object before the
 * function under test runs, and the query tests end by asking the fake whether handles were left
 * open. Bad input is expected to give an empty optional, a zero or a shorter list.
 */
#include "logs_mod/event_access.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fake_event_log.hpp"
#include "support/fake_registry.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::logs {
namespace {

using test::FakeEventLog;

// Both arguments go in as raw XML without escaping, so a case can supply an invalid id or several
// elements. The data lands after </System>, as a sibling of it. The doubled braces around the Guid
// are fmt's escape and come out single.
std::string event_xml(std::string_view event_id, std::string_view data) {
  return fmt::format(
      "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
      "<Provider Name='Service Control Manager' Guid='{{555908d1-a6d7-4695-8e1e-26931d2012f4}}'/>"
      "<EventID Qualifiers='16384'>{}</EventID><Level>4</Level>"
      "<TimeCreated SystemTime='2024-03-01T00:00:00.5Z'/><EventRecordID>77</EventRecordID>"
      "</System>{}</Event>",
      event_id, data);
}

// An empty id means that the whole record is refused, not that the record comes back with id 0.
struct EventIdCase {
  std::string text;
  std::optional<std::uint32_t> id;
};

class EventIdForms : public ::testing::TestWithParam<EventIdCase> {};

TEST_P(EventIdForms, OnlyAPlainDecimalThatFitsGivesARecord) {
  auto ev = parse_event_xml(event_xml(GetParam().text, ""));
  if (!GetParam().id) {
    EXPECT_FALSE(ev.has_value());
    return;
  }
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->event_id, *GetParam().id);
}

// The range is 1 to 4294967295, the largest 32-bit value; one more is refused instead of wrapping
// to 0. A leading plus and outer spaces are accepted, while zero, hex and an empty element give no
// record.
INSTANTIATE_TEST_SUITE_P(Table, EventIdForms,
                         ::testing::Values(EventIdCase{"7036", 7036}, EventIdCase{"+41", 41},
                                           EventIdCase{" 41 ", 41}, EventIdCase{"4294967295", 4294967295u},
                                           EventIdCase{"0", std::nullopt}, EventIdCase{"-5", std::nullopt},
                                           EventIdCase{"4294967296", std::nullopt},
                                           EventIdCase{"0x29", std::nullopt}, EventIdCase{"", std::nullopt}));

TEST(ParseEventXml, ReadsTheSystemFieldsAsWritten) {
  auto ev = parse_event_xml(event_xml("7036", "<EventData><Data Name='param1'>Windows Update</Data></EventData>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->provider, "Service Control Manager");
  EXPECT_EQ(ev->time_created, "2024-03-01T00:00:00.5Z");
  EXPECT_EQ(ev->record_id, "77");
  EXPECT_EQ(ev->level, 4);
  // A named value is stored twice: in the list by position and in the map under its name.
  EXPECT_EQ(ev->data_values, std::vector<std::string>{"Windows Update"});
  EXPECT_EQ(ev->event_data.at("param1"), "Windows Update");
}

TEST(ParseEventXml, AMissingEventIdGivesNoRecord) {
  EXPECT_FALSE(parse_event_xml("<Event><System><Provider Name='x'/><Level>2</Level></System></Event>"));
}

// The list keeps one entry per value, so positions hold even when names repeat. The map has room
// for one value per name, and the later "y" replaces "x".
TEST(ParseEventXml, ALaterDuplicateNameWinsInTheMapAndBothStayInTheList) {
  auto ev = parse_event_xml(event_xml("1", "<EventData><Data Name='A'>x</Data><Data Name='A'>y</Data></EventData>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data_values, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(ev->event_data.size(), 1u);
  EXPECT_EQ(ev->event_data.at("A"), "y");
}

// Self-closed, empty and blank elements add no entry, so "v" is at index 0 although three Data
// elements precede it. The names e1 and e2 must not carry over to the unnamed values that follow,
// hence the empty map. The last Data lies after </EventData> and is not collected.
TEST(ParseEventXml, DataWithoutTextShiftsNoPosition) {
  auto ev = parse_event_xml(event_xml(
      "1", "<EventData><Data Name='e1'/><Data Name='e2'></Data><Data>  </Data><Data>v</Data><Data>w</Data>"
           "</EventData><Data>outside</Data>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data_values, (std::vector<std::string>{"v", "w"}));
  EXPECT_TRUE(ev->event_data.empty());
}

TEST(ParseEventXml, UnnamedDataAfterANamedOneIsNotGivenItsName) {
  auto ev = parse_event_xml(event_xml("1", "<EventData><Data Name='A'>1</Data><Data>2</Data></EventData>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->event_data.size(), 1u);
  EXPECT_EQ(ev->data_values, (std::vector<std::string>{"1", "2"}));
}

// Under UserData the values sit inside wrapper elements, here one and two levels down, and both
// are collected. Once </UserData> has passed, "after" no longer counts as event data.
TEST(ParseEventXml, UserDataCountsAtAnyDepthAndAnyEndSwitchesItOff) {
  auto ev = parse_event_xml(event_xml(
      "1", "<UserData><Wrap xmlns='x'><Data Name='deep'>d</Data><Inner><Data>e</Data></Inner></Wrap></UserData>"
           "<Data>after</Data>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data_values, (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(ev->event_data.at("deep"), "d");
}

// XML itself predefines amp, lt, gt, quot and apos; nbsp belongs to HTML, so the text "&nbsp;x" is
// lost as a whole while its neighbours stay. The two numeric references name one character, since
// hex AC00 is decimal 44032.
TEST(ParseEventXml, EntitiesResolveAndAnUnknownOneDropsThatTextOnly) {
  auto ev = parse_event_xml(event_xml(
      "1", "<EventData><Data>a &amp; b</Data><Data>&nbsp;x</Data><Data>&#xAC00;&#44032;&lt;&gt;&quot;&apos;</Data>"
           "</EventData>"));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data_values, (std::vector<std::string>{"a & b", "가가<>\"'"}));
}

// A Data whose Name cannot be resolved is treated like one without a name: its value stays in the
// list and the map gets nothing. The provider becomes empty, but the record survives because its
// id is readable.
TEST(ParseEventXml, AnUnresolvableAttributeIsAbsent) {
  auto ev = parse_event_xml(
      "<Event><System><Provider Name='a&foo;b'/><EventID>5</EventID></System>"
      "<EventData><Data Name='&bad;'>v</Data></EventData></Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->provider, "");
  EXPECT_EQ(ev->data_values, std::vector<std::string>{"v"});
  EXPECT_TRUE(ev->event_data.empty());
}

TEST(ParseEventXml, TheFirstOfARepeatedAttributeIsUsed) {
  auto ev = parse_event_xml("<Event><System><Provider Name='first' Name='second'/><EventID>5</EventID></System></Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->provider, "first");
}

// An attribute without a value is not well-formed XML. The reader steps over it and still finds
// the attribute behind it, in Provider and in TimeCreated alike.
TEST(ParseEventXml, AMalformedAttributeBeforeNameLeavesTheProviderRead) {
  auto ev = parse_event_xml(
      "<Event><System><Provider junk Name='Microsoft-Windows-Kernel-Power'/><EventID>41</EventID>"
      "<TimeCreated bad SystemTime='2024-03-10T08:00:00.0000000Z'/></System></Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->provider, "Microsoft-Windows-Kernel-Power");
  EXPECT_EQ(ev->time_created, "2024-03-10T08:00:00.0000000Z");
}

// The text "9" is taken before the wrong end tag is met, so it is kept. Parsing ends at that tag,
// which is why TimeCreated behind it stays empty and the earlier id still makes a record.
TEST(ParseEventXml, AMismatchedEndTagKeepsWhatWasRead) {
  auto ev = parse_event_xml(
      "<Event><System><Provider Name='disk'/><EventID>7</EventID><EventRecordID>9</Level>"
      "<TimeCreated SystemTime='2024-01-01T00:00:00Z'/></System></Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->event_id, 7u);
  EXPECT_EQ(ev->record_id, "9");
  EXPECT_EQ(ev->time_created, "");  // after the break
}

// The id must be 41: taking the CDATA as text would give 1241, and reading the comment would bring
// in a 9. Prefixes are cut before names are compared, so e:EventID counts as EventID.
TEST(ParseEventXml, PrefixedNamesCompareByLocalPartAndCommentsAndCDataAreIgnored) {
  auto ev = parse_event_xml(
      "<?xml version='1.0'?><!DOCTYPE e [<!ENTITY x 'y'>]><e:Event xmlns:e='u'><e:System><!-- <EventID>9</EventID> -->"
      "<e:EventID><![CDATA[12]]>41</e:EventID><?pi x?></e:System>"
      "<e:EventData><e:Data Name='k'>v</e:Data></e:EventData></e:Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->event_id, 41u);
  EXPECT_EQ(ev->event_data.at("k"), "v");
}

TEST(ParseEventXml, ElementNamesAreCaseSensitive) {
  EXPECT_FALSE(parse_event_xml("<Event><System><eventid>41</eventid></System></Event>"));
}

// 256 does not fit in eight bits. It is ignored, so the 2 read before it remains instead of a
// wrapped 0.
TEST(ParseEventXml, ALevelAbove255LeavesTheLevelUnchanged) {
  auto ev = parse_event_xml("<Event><System><EventID>1</EventID><Level>2</Level><Level>256</Level></System></Event>");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->level, 2);
}

// The pinned zone is nine hours ahead of UTC, so midnight UTC is displayed as 09:00. The
// millisecond value does not depend on the zone, and the display leaves the fraction out.
TEST(FormatEventTime, HalfASecondGivesFiveHundredMillisecondsAndTheLocalDisplay) {
  test::PinnedTz tz;
  const auto t = format_event_time("2024-03-01T00:00:00.5Z");
  EXPECT_EQ(t.ms, 1709251200500);
  EXPECT_EQ(t.display, "2024-03-01 09:00:00");
}

// Rounding would turn .9999 into the next full second. The second line also subtracts its offset:
// 09:00 at +09:00 is midnight UTC. The third has a space in place of the T and no fraction.
TEST(FormatEventTime, FurtherDigitsAreDroppedNotRounded) {
  EXPECT_EQ(format_event_time("2024-03-01T00:00:00.123999999Z").ms, 1709251200123);
  EXPECT_EQ(format_event_time("2024-03-01T09:00:00.9999+09:00").ms, 1709251200999);
  EXPECT_EQ(format_event_time("2024-03-01 00:00:00Z").ms, 1709251200000);
}

// A zero ms is how a caller recognises a failed parse, with the original text still there to show.
// Month 13 fails, and so does a time without Z or an offset.
TEST(FormatEventTime, TextThatIsNotATimeComesBackUnchangedWithZero) {
  for (std::string_view s : {"x", "", "2024-13-01T00:00:00Z", "2024-03-01T00:00:00", "garbage"}) {
    const auto t = format_event_time(s);
    EXPECT_EQ(t.display, s);
    EXPECT_EQ(t.ms, 0);
  }
}

struct NumberCase {
  std::string text;
  std::uint32_t value;
};
class NumberForms : public ::testing::TestWithParam<NumberCase> {};
TEST_P(NumberForms, DecimalOrHex) { EXPECT_EQ(parse_u32_dec_or_hex(GetParam().text), GetParam().value); }
// A value of 0 stands for refused text here. The plus sign may follow the 0x prefix but not
// precede it, so "0x+9f" is 9 * 16 + 15 = 159 and "+0x9F" is 0. Overflow gives 0 rather than a
// wrapped or clamped number, and trailing text spoils the whole value.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberForms,
    ::testing::Values(NumberCase{" 0x9F ", 159}, NumberCase{"0X9f", 159}, NumberCase{"159", 159},
                      NumberCase{"+7", 7}, NumberCase{"0x+9f", 159}, NumberCase{"0x", 0}, NumberCase{"0x+", 0},
                      NumberCase{"-1", 0}, NumberCase{"+0x9F", 0}, NumberCase{"0x-1", 0},
                      NumberCase{"0x1FFFFFFFF", 0}, NumberCase{"4294967296", 0},
                      NumberCase{"4294967295", 4294967295u}, NumberCase{"0xFFFFFFFF", 4294967295u},
                      NumberCase{"0x0000009f", 159}, NumberCase{"1 2", 0}, NumberCase{"", 0},
                      NumberCase{"0x9f (0x1, 0x2)", 0}));

// A double holds integers exactly up to 2^53, about 9.0e15, so the first value would be changed by
// a detour through floating point. 18446744073709551616 is 2^64, one past the maximum, and gives
// 0.
TEST(ParseU64, ReadsValuesPastTheDoubleRangeExactly) {
  EXPECT_EQ(parse_u64_dec_or_hex("134373099721160667"), 134373099721160667ull);
  EXPECT_EQ(parse_u64_dec_or_hex("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_u64_dec_or_hex("18446744073709551616"), 0u);
  EXPECT_EQ(parse_u64_dec_or_hex("0xFFFFFFFFFFFFFFFF"), UINT64_MAX);
}

class RegistryDword : public ::testing::Test {
 protected:
  // Each value differs from a proper DWORD in one respect or is one. "Text" has four bytes but the
  // wrong type, "Short" has the type but two bytes. AutoReboot holds 2 in little-endian order, so
  // that true means non-zero and not just 1.
  void SetUp() override {
    reg_.create_key(platform::RegHive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\CrashControl");
    put("AutoReboot", platform::RegType::Dword, {2, 0, 0, 0});
    put("Zero", platform::RegType::Dword, {0, 0, 0, 0});
    put("Text", platform::RegType::Sz, {'1', 0, 0, 0});
    put("Quad", platform::RegType::Qword, {1, 0, 0, 0, 0, 0, 0, 0});
    put("Short", platform::RegType::Dword, {1, 0});
    reg_.create_key(platform::RegHive::CurrentUser, "Software\\Zov");
    std::unique_ptr<platform::RegistryKey> k;
    // The key is created above before it is opened here, because k is used straight away.
    reg_.open_key(platform::RegHive::CurrentUser, u"Software\\Zov", platform::RegAccess::SetValue, k);
    const std::uint8_t one[] = {1, 0, 0, 0};
    k->set_value(u"Flag", platform::RegType::Dword, one, 4);
  }
  void put(const char* name, platform::RegType type, std::vector<std::uint8_t> data) {
    std::unique_ptr<platform::RegistryKey> k;
    reg_.open_key(platform::RegHive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\CrashControl",
                  platform::RegAccess::SetValue, k);
    k->set_value(text::utf8_to_utf16(name), type, data.data(), static_cast<std::uint32_t>(data.size()));
  }
  test::FakeRegistry reg_;
  // Declared after reg_, so it is built once the registry exists and destroyed before the registry
  // goes.
  test::ScopedRegistry scope_{reg_};
};

// An empty optional, meaning no usable value, is kept apart from false, meaning a DWORD of zero.
TEST_F(RegistryDword, OnlyAFourByteDwordGivesAnAnswer) {
  const std::string key = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl";
  EXPECT_EQ(reg_read_dword_path(key, "AutoReboot"), std::optional<bool>(true));
  EXPECT_EQ(reg_read_dword_path(key, "Zero"), std::optional<bool>(false));
  EXPECT_EQ(reg_read_dword_path(key, "Text"), std::nullopt);
  EXPECT_EQ(reg_read_dword_path(key, "Quad"), std::nullopt);
  EXPECT_EQ(reg_read_dword_path(key, "Short"), std::nullopt);
  EXPECT_EQ(reg_read_dword_path(key, "Missing"), std::nullopt);
}

TEST_F(RegistryDword, RootNamesIgnoreCaseAndOtherRootsGiveNone) {
  EXPECT_EQ(reg_read_dword_path("  hklm\\SYSTEM\\CurrentControlSet\\Control\\CrashControl ", "AutoReboot"),
            std::optional<bool>(true));
  EXPECT_EQ(reg_read_dword_path("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot"),
            std::optional<bool>(true));
  EXPECT_EQ(reg_read_dword_path("hkcu\\Software\\Zov", "Flag"), std::optional<bool>(true));
  EXPECT_EQ(reg_read_dword_path("HKEY_CURRENT_USER\\Software\\Zov", "Flag"), std::optional<bool>(true));
  // Flag exists under this same subkey in the current user's hive, so an unsupported root must
  // give none and not fall back to another hive. A root without a subkey gives none too.
  EXPECT_EQ(reg_read_dword_path("HKEY_CLASSES_ROOT\\Software\\Zov", "Flag"), std::nullopt);
  EXPECT_EQ(reg_read_dword_path("HKLM", "AutoReboot"), std::nullopt);
  EXPECT_EQ(reg_read_dword_path("HKLM\\SYSTEM\\Missing", "AutoReboot"), std::nullopt);
}

// The read loop over the fake Evt API.

std::string numbered_event(int n) { return fmt::format("<Event><System><EventID>{}</EventID></System></Event>", n); }

TEST(QueryEventLog, TakesTheLimitNewestFirstInBatchesAndClosesEveryHandle) {
  FakeEventLog api;
  // The fake hands events over in the order they were added, so event 1 plays the newest.
  for (int i = 0; i < 70; ++i) api.add("System", numbered_event(i + 1));
  test::ScopedEventLog scope(api);
  auto r = query_event_log("System", "*", 40);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 40u);
  EXPECT_EQ(r->front(), numbered_event(1));
  EXPECT_EQ(r->back(), numbered_event(40));
  // A batch asks for 32 events at most, and the last one for what is still missing: 40 - 32 = 8.
  // Asking for 32 again would fetch events that are not wanted.
  EXPECT_EQ(api.batch_requests, (std::vector<std::uint32_t>{32, 8}));
  EXPECT_EQ(api.timeouts, (std::vector<std::uint32_t>{500, 500}));
  ASSERT_EQ(api.calls().size(), 1u);
  EXPECT_EQ(api.calls()[0].flags, 0x201u);
  EXPECT_EQ(api.open_handles(), 0u);
}

// Events 2 and 4 are lost, so the first batch of five yields three texts. The next request is for
// 5 - 3 = 2 and brings events 6 and 7.
TEST(QueryEventLog, SkippedEventsDoNotCountTowardTheLimit) {
  FakeEventLog api;
  for (int i = 0; i < 12; ++i) {
    FakeEventLog::Event e{numbered_event(i + 1)};
    e.probe_refuses = i == 1;
    e.render_fails = i == 3;
    api.channels["System"].push_back(e);
  }
  test::ScopedEventLog scope(api);
  auto r = query_event_log("System", "*", 5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value(), (std::vector<std::string>{numbered_event(1), numbered_event(3), numbered_event(5), numbered_event(6),
                                          numbered_event(7)}));
  EXPECT_EQ(api.batch_requests, (std::vector<std::uint32_t>{5, 2}));
  EXPECT_EQ(api.open_handles(), 0u);
}

// The error after the first batch does not discard the 32 texts already read, and the call still
// succeeds. The handles must be closed on this way out as well.
TEST(QueryEventLog, AFailedBatchEndsTheReadingWithWhatWasCollected) {
  FakeEventLog api;
  for (int i = 0; i < 100; ++i) api.add("System", numbered_event(i + 1));
  api.fail_next_after_batches = 1;
  test::ScopedEventLog scope(api);
  auto r = query_event_log("System", "*", 300);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 32u);
  EXPECT_EQ(api.open_handles(), 0u);
}

TEST(QueryEventLog, NoMatchIsAnEmptyListAndARefusedQueryIsTheSentence) {
  FakeEventLog api;
  api.open_errors["Nope"] = 15007;
  test::ScopedEventLog scope(api);
  auto empty = query_event_log("Application", "*", 300);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto refused = query_event_log("Nope", "*", 300);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Nope 채널 조회 실패 (Win32 error 15007)");
  EXPECT_EQ(api.open_handles(), 0u);
}

TEST(QueryEventLog, UnpairedSurrogatesBecomeReplacementCharacters) {
  // A render that holds a lone high surrogate: the fake hands UTF-16 over as is.
  class Lone final : public platform::EventLogApi {
   public:
    platform::EvtHandle query(std::u16string_view, std::u16string_view, std::uint32_t, std::uint32_t*) override {
      return 1;
    }
    bool next(platform::EvtHandle, std::uint32_t, platform::EvtHandle* out, std::uint32_t, std::uint32_t* n,
              std::uint32_t* e) override {
      // The second call reports the end through a false return and 259, which the query has to
      // take as a normal finish.
      if (done_) {
        *e = 259;
        return false;
      }
      done_ = true;
      out[0] = 2;
      *n = 1;
      return true;
    }
    bool render_xml(platform::EvtHandle, char16_t* buf, std::uint32_t bytes, std::uint32_t* used,
                    std::uint32_t* e) override {
      // The literal is split because a hex escape takes in as many hex digits as follow, and "b"
      // is one.
      const std::u16string s = u"a\xD800" u"b";
      *used = 8;  // three units and a NUL
      // The text is rendered in two calls: one without a buffer fails with 122 but sets the size,
      // then one with a buffer of that size fills it.
      if (!buf) {
        *e = 122;
        return false;
      }
      EXPECT_GE(bytes, 8u);
      std::copy(s.begin(), s.end(), buf);  // no NUL written: the zero-filled buffer ends it
      return true;
    }
    void close(platform::EvtHandle) override {}

   private:
    bool done_ = false;
  } api;
  // Installed after api is built, so it is removed before api is destroyed.
  test::ScopedEventLog scope(api);
  auto r = query_event_log("System", "*", 5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value(), std::vector<std::string>{"a\xEF\xBF\xBD" "b"});
}

}  // namespace
}  // namespace zov::logs
