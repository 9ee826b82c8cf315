// The analysis stages over hand-made events, and the whole analysis over the
// fake event log (the same record on every system: it is compared with one
// golden file here and under Wine).
#include "logs_mod/log_analysis.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "support/fake_event_log.hpp"
#include "support/fake_registry.hpp"
#include "support/pinned_tz.hpp"
#include "support/scoped_drive.hpp"
#include "support/scratch.hpp"

namespace zov::logs {
namespace {

// Tests the log analysis stage by stage and then as a whole: events are classified, sorted into a
// timeline, ranked by application, summed up as reboot incidents and turned into recommendations.
// The early tests hand ParsedEvent or TimelineEvent records directly to one stage. The
// WholeAnalysis fixture serves event XML through a fake log instead, with scoped objects replacing
// the registry, time zone, clock and drive while they live. Expected sentences are compared word
// for word, so new wording in a stage also needs changes here and in the golden files.
ParsedEvent event(std::string provider, std::uint32_t id, std::vector<std::pair<std::string, std::string>> named = {},
                  std::vector<std::string> values = {}, std::string time = "2024-03-10T00:00:00.0000000Z",
                  std::string record = "1") {
  ParsedEvent ev;
  ev.provider = std::move(provider);
  ev.event_id = id;
  ev.time_created = std::move(time);
  ev.record_id = std::move(record);
  ev.level = 2;
  // A named value goes into the positional list as well as the map, so a rule that falls back to
  // the first value still finds it: {"Other", "0x50"} also makes data_values[0] "0x50". The
  // unnamed values follow after the named ones.
  for (auto& [k, v] : named) {
    ev.data_values.push_back(v);
    ev.event_data[k] = v;
  }
  for (auto& v : values) ev.data_values.push_back(v);
  return ev;
}

// One expected row of the system classifier. An empty exc means that the event must carry no
// exception code, which is not the same as carrying an empty one.
struct SysCase {
  ParsedEvent ev;
  EventCategory category;
  Severity severity;
  std::string summary;
  std::optional<std::string> exc;
};

// The bugcheck code arrives as text and is shown in hex: 159 is 9 * 16 + 15, so 0x9F. With code 0,
// a button timestamp of 5 or a SleepInProgress of 4 selects a different sentence. Ids are shared
// between sources (46 belongs to both volmgr and WHEA-Logger), so a rule that matched the id alone
// would put the decoys in the wrong row.
TEST(ClassifySystem, OneRowPerRuleAndDecoysFallToTheLastRow) {
  const std::vector<SysCase> cases = {
      {event("Microsoft-Windows-Kernel-Power", 41, {{"BugcheckCode", "0"}}), EventCategory::Bsod, Severity::Critical,
       "하드웨어 돌연사 / 무덤프 즉시 전원 차단 (Kernel-Power 41 · BugcheckCode=0)", std::nullopt},
      {event("Microsoft-Windows-Kernel-Power", 41, {{"BugcheckCode", "159"}}), EventCategory::Bsod, Severity::Critical,
       "숨겨진 BSOD 후 재부팅 (Kernel-Power 41 · Bugcheck 0x9F)", "0x9F"},
      {event("Microsoft-Windows-Kernel-Power", 41, {{"BugcheckCode", "0"}, {"PowerButtonTimestamp", "5"}}),
       EventCategory::Bsod, Severity::Critical, "전원 버튼 강제 종료 후 재부팅 (Kernel-Power 41)", std::nullopt},
      {event("Microsoft-Windows-Kernel-Power", 41, {{"BugcheckCode", "0"}, {"SleepInProgress", "4"}}), EventCategory::Bsod, Severity::Critical,
       "절전/빠른 시작 전환 중 비정상 종료 (Kernel-Power 41)", std::nullopt},
      {event("Microsoft-Windows-WER-SystemErrorReporting", 1001, {{"param1", "0x0000009f (0x3, 0x0, 0x0, 0x0)"}}),
       EventCategory::Bsod, Severity::Critical, "블루스크린(BSOD) 발생 — Stop Code: 0x0000009f (0x3, 0x0, 0x0, 0x0)",
       "0x0000009f (0x3, 0x0, 0x0, 0x0)"},
      {event("BugCheck", 1001, {{"BugcheckCode", "0x1a"}, {"param1", "x"}}), EventCategory::Bsod, Severity::Critical,
       "블루스크린(BSOD) 발생 — Stop Code: 0x1a", "0x1a"},
      {event("BugCheck", 1001, {}, {" 0x50 "}), EventCategory::Bsod, Severity::Critical,
       "블루스크린(BSOD) 발생 — Stop Code:  0x50 ", " 0x50 "},
      {event("BugCheck", 1001), EventCategory::Bsod, Severity::Critical, "블루스크린(BSOD) 발생 — Stop Code: 코드 미상",
       "코드 미상"},
      {event("EventLog", 6008), EventCategory::Bsod, Severity::Critical, "예기치 않은 시스템 종료 기록 (Event 6008)",
       std::nullopt},
      {event("volmgr", 46), EventCategory::Bsod, Severity::Critical,
       "크래시 덤프 파일 생성 실패 (volmgr ID 46) — 저장장치/페이지파일 점검 필요", std::nullopt},
      {event("volmgr", 161), EventCategory::Bsod, Severity::Critical,
       "크래시 덤프 파일 생성 실패 (volmgr ID 161) — 저장장치/페이지파일 점검 필요", std::nullopt},
      {event("Microsoft-Windows-WHEA-Logger", 46), EventCategory::Hardware, Severity::Critical,
       "WHEA 하드웨어 오류 경고 (CPU/RAM/PCIe — ID 46)", std::nullopt},
      {event("Microsoft-Windows-WHEA-Logger", 19), EventCategory::Hardware, Severity::Critical,
       "WHEA 하드웨어 오류 경고 (CPU/RAM/PCIe — ID 19)", std::nullopt},
      {event("Microsoft-Windows-Kernel-Thermal", 86), EventCategory::Hardware, Severity::Critical,
       "과열로 인한 시스템 종료 발생 (Kernel-Thermal ID 86)", std::nullopt},
      {event("Disk", 7), EventCategory::Storage, Severity::Warning, "디스크/SSD 응답 지연 또는 I/O 오류 (Disk ID 7)",
       std::nullopt},
      {event("stornvme", 129), EventCategory::Storage, Severity::Warning,
       "디스크/SSD 응답 지연 또는 I/O 오류 (stornvme ID 129)", std::nullopt},
      {event("Display", 4101), EventCategory::GpuReset, Severity::Warning,
       "그래픽 드라이버 응답 중지 후 복구 (TDR 4101): 디스플레이 드라이버", std::nullopt},
      {event("Display", 4101, {}, {"nvlddmkm"}), EventCategory::GpuReset, Severity::Warning,
       "그래픽 드라이버 응답 중지 후 복구 (TDR 4101): nvlddmkm", std::nullopt},
      {event("Service Control Manager", 7031, {{"param1", "Windows Search"}}), EventCategory::Service, Severity::Warning,
       "Windows 서비스 예기치 않게 종료: Windows Search", "Windows Search"},
      {event("Service Control Manager", 7034), EventCategory::Service, Severity::Warning,
       "Windows 서비스 예기치 않게 종료: 백그라운드 서비스", "백그라운드 서비스"},
      // Three rules ask no provider; the provider words are matched in any case.
      {event("Some-Other-Source", 6008), EventCategory::Bsod, Severity::Critical,
       "예기치 않은 시스템 종료 기록 (Event 6008)", std::nullopt},
      {event("Other-Display", 4101, {}, {"amdkmdag"}), EventCategory::GpuReset, Severity::Warning,
       "그래픽 드라이버 응답 중지 후 복구 (TDR 4101): amdkmdag", std::nullopt},
      {event("Other-Manager", 7034, {}, {"Spooler"}), EventCategory::Service, Severity::Warning,
       "Windows 서비스 예기치 않게 종료: Spooler", "Spooler"},
      {event("VolMgr", 161), EventCategory::Bsod, Severity::Critical,
       "크래시 덤프 파일 생성 실패 (volmgr ID 161) — 저장장치/페이지파일 점검 필요", std::nullopt},
      // Decoys: the same ids from other providers.
      {event("Microsoft-Windows-Kernel-General", 41), EventCategory::Service, Severity::Info,
       "시스템 이벤트 (Microsoft-Windows-Kernel-General ID 41)", std::nullopt},
      {event("Microsoft-Windows-Power-Troubleshooter", 1), EventCategory::Service, Severity::Info,
       "시스템 이벤트 (Microsoft-Windows-Power-Troubleshooter ID 1)", std::nullopt},
      {event("Microsoft-Windows-Kernel-Boot", 153), EventCategory::Service, Severity::Info,
       "시스템 이벤트 (Microsoft-Windows-Kernel-Boot ID 153)", std::nullopt},
      {event("Application Popup", 1001), EventCategory::Service, Severity::Info,
       "시스템 이벤트 (Application Popup ID 1001)", std::nullopt},
      {event("Microsoft-Windows-Kernel-Power", 46), EventCategory::Service, Severity::Info,
       "시스템 이벤트 (Microsoft-Windows-Kernel-Power ID 46)", std::nullopt},
  };
  // The rows have no names, so the expected summary is printed to identify a failing one. EXPECT
  // lets the remaining rows run after a failure.
  for (const auto& c : cases) {
    const auto t = classify_system_event(c.ev);
    EXPECT_EQ(t.category, c.category) << c.summary;
    EXPECT_EQ(t.severity, c.severity) << c.summary;
    EXPECT_EQ(t.summary, c.summary);
    EXPECT_EQ(t.exception_code, c.exc) << c.summary;
    EXPECT_EQ(t.channel, "System");
    EXPECT_EQ(t.app_name, std::nullopt);
  }
}

TEST(ClassifySystem, IdsAndRawDetails) {
  // The id joins a prefix, the event id and the record id, here sys, 51 and 877. Two events of the
  // same kind therefore stay distinct as long as their record ids differ.
  auto t = classify_system_event(event("disk", 51, {{"A", "1"}, {"B", "2"}}, {}, "x", "877"));
  EXPECT_EQ(t.id, "sys-51-877");
  EXPECT_EQ(t.raw_details, "A=1, B=2");
  EXPECT_EQ(t.timestamp, "x");
  // A time that can't be read keeps its text, while the milliseconds become 0. Sorting relies on
  // that 0 to place such rows after the dated ones.
  EXPECT_EQ(t.timestamp_ms, 0);
  // Unnamed values are joined with a bar, named ones with a comma and their names.
  EXPECT_EQ(classify_system_event(event("disk", 51, {}, {"x", "y"})).raw_details, "x | y");
  EXPECT_EQ(classify_system_event(event("disk", 51)).raw_details, "");
}

TEST(ClassifyApplication, NamedAndPositionalLayouts) {
  auto named = classify_application_event(
      event("Application Error", 1000, {{"AppName", "chrome.exe"}, {"ModuleName", "KERNELBASE.dll"}, {"ExceptionCode", "c0000005"}}));
  EXPECT_EQ(named.summary, "앱 강제 종료(충돌): chrome.exe — 오류 모듈: KERNELBASE.dll");
  EXPECT_EQ(named.exception_code, std::optional<std::string>("c0000005"));
  EXPECT_EQ(named.category, EventCategory::AppCrash);
  EXPECT_EQ(named.severity, Severity::Critical);
  // Without names, the position decides: the application is value 0, the module value 3 and the
  // exception code value 6. The result must read exactly like the named form above, so both
  // layouts group under the same application.
  auto legacy = classify_application_event(event(
      "Application Error", 1000, {}, {"chrome.exe", "1.0", "5f00", "KERNELBASE.dll", "10.0", "a", "c0000005", "0x1"}));
  EXPECT_EQ(legacy.summary, named.summary);
  EXPECT_EQ(legacy.exception_code, std::optional<std::string>("c0000005"));
  // The value at index 4, here 25, ends up in the parentheses of the hang summary. A hang has no
  // faulting module, so the value at index 3, which is the module in a crash, must not be taken
  // for one.
  auto hang = classify_application_event(event(
      "Application Hang", 1002, {},
      {"Lightroom.exe", "10.1.0.10", "12c", "01d6", "25", "C:\\x.exe", "guid", "", "", "Unknown"}));
  EXPECT_EQ(hang.summary, "앱 응답 없음(먹통): Lightroom.exe (25)");
  EXPECT_EQ(hang.category, EventCategory::AppHang);
  EXPECT_EQ(hang.faulting_module, std::nullopt);
  // An empty AppName counts as missing: app_name stays unset, while the summary shows placeholder
  // words. Ranking code can then tell an unknown application from a real name. The 1 at the end of
  // the id is the default record of the helper.
  auto empty = classify_application_event(event("Application Error", 1000, {{"AppName", ""}}));
  EXPECT_EQ(empty.app_name, std::nullopt);
  EXPECT_EQ(empty.summary, "앱 강제 종료(충돌): 알 수 없는 앱 — 오류 모듈: 모듈 미상");
  EXPECT_EQ(empty.id, "app-1000-1");
}

TimelineEvent app_event(std::string app, EventCategory c, std::string ts, std::optional<std::string> module = {}) {
  TimelineEvent t;
  t.category = c;
  t.app_name = std::move(app);
  t.timestamp = ts;
  // The milliseconds come from the same text as the timestamp, so sorting by number and comparing
  // the text agree. The text is copied just before rather than moved because it is still needed
  // here.
  t.timestamp_ms = format_event_time(ts).ms;
  t.faulting_module = std::move(module);
  return t;
}

TEST(Ranking, TwentyOfTwentyFiveTiesByTheLaterTextAndTheTopModule) {
  std::vector<TimelineEvent> tl;
  // These 25 applications hang once each. With a.exe and b.exe below there are 27 candidates for
  // 20 places.
  for (int i = 0; i < 25; ++i) tl.push_back(app_event(fmt::format("app{:02}.exe", i), EventCategory::AppHang, "2024-03-01T00:00:00Z"));
  // Both applications reach a total of 3, so the count can't separate them. The crashes of a.exe
  // fall on March 1 to 3 and the hangs of b.exe on March 4 to 6, so the later date puts b.exe
  // first. Two of the three crashes name A.dll and one B.dll, which makes A.dll the top module.
  for (int i = 0; i < 3; ++i) {
    tl.push_back(app_event("a.exe", EventCategory::AppCrash, fmt::format("2024-03-0{}T00:00:00Z", i + 1), i < 2 ? "A.dll" : "B.dll"));
    tl.push_back(app_event("b.exe", EventCategory::AppHang, fmt::format("2024-03-0{}T00:00:00Z", i + 4)));
  }
  sort_timeline(tl);
  const auto r = rank_applications(tl);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[0].app_name, "b.exe");  // later latestTimestamp text
  EXPECT_EQ(r[0].top_module, std::nullopt);
  EXPECT_EQ(r[1].app_name, "a.exe");
  EXPECT_EQ(r[1].crash_count, 3u);
  EXPECT_EQ(r[1].total_count, 3u);
  EXPECT_EQ(r[1].top_module, std::optional<std::string>("A.dll"));
  EXPECT_EQ(r[1].latest_timestamp, "2024-03-03T00:00:00Z");
}

TEST(Timeline, NewestFirstStablyWithUnreadableTimesLast) {
  // The first entry keeps the default time of 0 and stands at the front on purpose, so the sort
  // has to move it to the end. The two entries with time 9 must keep their order, which an
  // unstable sort would not guarantee.
  std::vector<TimelineEvent> tl(4);
  tl[0].id = "zero";
  tl[1].id = "old";
  tl[1].timestamp_ms = 5;
  tl[2].id = "new-a";
  tl[2].timestamp_ms = 9;
  tl[3].id = "new-b";
  tl[3].timestamp_ms = 9;
  sort_timeline(tl);
  EXPECT_EQ(tl[0].id, "new-a");
  EXPECT_EQ(tl[1].id, "new-b");
  EXPECT_EQ(tl[2].id, "old");
  EXPECT_EQ(tl[3].id, "zero");
}

// Kernel-Power 41.

TEST(KernelPower41, CodesParametersAndClassifications) {
  auto hex = classify_kernel_power_41(event("Microsoft-Windows-Kernel-Power", 41, {{"BugcheckCode", "0x0000009f"}}));
  EXPECT_EQ(hex.bugcheck_code, 159u);
  EXPECT_EQ(hex.bugcheck_hex, "0x9F");
  EXPECT_EQ(hex.classification, IncidentClassification::HiddenBsod);
  EXPECT_EQ(hex.classification_label, "숨겨진 BSOD (0x9F)");
  // The provider "k" matches no real source: this function reads the data without checking who
  // wrote it. Choosing the right events is up to the caller.
  EXPECT_EQ(classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "159"}})).bugcheck_hex, "0x9F");
  auto zero = classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "0"}}));
  EXPECT_EQ(zero.classification, IncidentClassification::HardwarePowerCut);
  EXPECT_EQ(zero.classification_label, "하드웨어 돌연사 (무덤프 전원 차단)");
  EXPECT_EQ(zero.bugcheck_hex, "0x0");
  // Missing parameters are filled with 0x0, so the list has four entries even when the event
  // supplied none.
  EXPECT_EQ(zero.bugcheck_params, (std::vector<std::string>{"0x0", "0x0", "0x0", "0x0"}));
  // Named data without BugcheckCode: the first value.
  ParsedEvent first = event("k", 41, {{"Other", "0x50"}});
  // 0x50 is 5 * 16 = 80.
  EXPECT_EQ(classify_kernel_power_41(first).bugcheck_code, 80u);
  // In unnamed data the first value is the code and the next ones are its parameters. Here 0 is
  // the code, 0x7 becomes the first parameter and three zeros fill the rest.
  auto unnamed = classify_kernel_power_41(event("k", 41, {}, {"0", "0x7"}));
  EXPECT_EQ(unnamed.bugcheck_params, (std::vector<std::string>{"0x7", "0x0", "0x0", "0x0"}));
  EXPECT_EQ(unnamed.classification, IncidentClassification::HardwarePowerCut);
  // Without named data the flags are not read, whatever the positions hold.
  auto positional = classify_kernel_power_41(event("k", 41, {}, {"0", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(positional.sleep_in_progress, 0u);
  EXPECT_EQ(positional.classification, IncidentClassification::HardwarePowerCut);
  // The code must be 0 here: the same event with 159 would be a blue screen that was hidden by the
  // restart.
  auto sleep = classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "0"}, {"SleepInProgress", "4"}}));
  EXPECT_EQ(sleep.classification, IncidentClassification::SleepTransitionCrash);
  EXPECT_EQ(sleep.classification_label, "절전/빠른 시작 전환 오류");
}

TEST(KernelPower41, LongPressFlagForms) {
  // Spaces are accepted around the 1 but not before the word true, while the case of the word does
  // not matter. A common trim for both forms would turn " true" into a match and break this row.
  const std::pair<std::string, bool> forms[] = {{"TRUE", true}, {"true", true}, {" 1 ", true}, {" true", false},
                                                {"false", false}, {"yes", false}, {"0", false}};
  for (const auto& [v, pressed] : forms) {
    auto in = classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "0"}, {"LongPowerButtonPressDetected", v}}));
    EXPECT_EQ(in.long_power_button, pressed) << v;
    // The flag alone moves the incident in or out of the forced button class, as the bugcheck code
    // stays 0 and no button timestamp is given.
    EXPECT_EQ(in.classification == IncidentClassification::ForcedPowerButton, pressed) << v;
  }
}

TEST(KernelPower41, ALargeButtonTimestampIsWrittenExactly) {
  auto in = classify_kernel_power_41(event("k", 41, {{"PowerButtonTimestamp", "134373099721160667"}}));
  EXPECT_EQ(in.classification, IncidentClassification::ForcedPowerButton);
  EXPECT_EQ(in.classification_label, "전원 버튼 강제 종료");
  const std::string json = rec::to_text(in);
  // The number is odd and above 2^53. Doubles near it are 16 apart, so a detour through floating
  // point would change its last digits. The comma in the search text makes sure that the number
  // ends there and has no extra digits or fraction.
  EXPECT_NE(json.find("\"powerButtonTimestamp\":134373099721160667,"), std::string::npos) << json;
}

TEST(Verdict, FirstMatchOfTheTable) {
  // The same record is reused through the test, and each step removes the cause that won before,
  // so the next row of the table gets its turn. The order is silent power cut, hidden blue screen,
  // then any other Kernel-Power 41.
  SuddenRebootStats s;
  set_verdict(s, 7);
  EXPECT_EQ(s.verdict_level, VerdictLevel::Clean);
  EXPECT_EQ(s.verdict_title, "비정상 돌연사 재부팅 없음");
  EXPECT_EQ(s.verdict_summary, "최근 7일간 Kernel-Power 41 비정상 전원 차단 기록이 발견되지 않았습니다.");
  s.kp41_count = 3;
  // Both causes are present here, and the silent cut must win: one such incident outranks a blue
  // screen and makes the verdict critical.
  s.silent_power_cut_count = 1;
  s.hidden_bsod_count = 1;
  set_verdict(s, 7);
  EXPECT_EQ(s.verdict_level, VerdictLevel::Critical);
  EXPECT_EQ(s.verdict_title, "하드웨어 돌연사(무덤프 전원 차단) 1회 감지");
  // Searching backwards from position 0 can match at the start alone, so this checks the beginning
  // of the sentence and leaves the rest open.
  EXPECT_EQ(s.verdict_summary.rfind("Kernel-Power 41 3회 중 1회가 BugcheckCode=0", 0), 0u);
  s.silent_power_cut_count = 0;
  s.hidden_bsod_count = 2;
  set_verdict(s, 7);
  EXPECT_EQ(s.verdict_level, VerdictLevel::Warning);
  EXPECT_EQ(s.verdict_title, "자동 재부팅으로 숨겨진 BSOD 2회 감지");
  // With both special counts at 0, the three incidents remain unexplained. They still give a
  // warning, and the title now counts kp41_count.
  s.hidden_bsod_count = 0;
  set_verdict(s, 7);
  EXPECT_EQ(s.verdict_level, VerdictLevel::Warning);
  EXPECT_EQ(s.verdict_title, "비정상 종료 / 절전 전환 충돌 3회 감지");
}

TEST(SuddenRebootStats, LooksBackBeforeTheFiveNewestOnlyAndReadsTheFlags) {
  test::FakeEventLog log;
  log.select = [](const std::string&, const std::string& q) {
    std::vector<test::FakeEventLog::Event> out;
    // Only the window before the incident of 2024-03-07 has events.
    if (q.find("'2024-03-06T23:45:00.000Z'") != std::string::npos) {
      out.push_back({"<Event><System><Provider Name='Microsoft-Windows-Kernel-General'/><EventID>16</EventID>"
                     "<TimeCreated SystemTime='2024-03-06T23:59:30.0000000Z'/></System><EventData><Data>  </Data>"
                     "<Data> spaced  value " + std::string(100, 'x') + "</Data></EventData></Event>"});
    }
    return out;
  };
  test::ScopedEventLog scope(log);
  test::FakeRegistry reg;
  // The keys have to exist before open_key can hand out a handle for writing the values.
  reg.create_key(platform::RegHive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\CrashControl");
  reg.create_key(platform::RegHive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power");
  {
    std::unique_ptr<platform::RegistryKey> k;
    reg.open_key(platform::RegHive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\CrashControl",
                 platform::RegAccess::SetValue, k);
    // This is the text "1" in UTF-16 with its terminator, four bytes long like a DWORD. A reader
    // that checked the size but not the type would take it for 49, so the expected empty result
    // proves the type check.
    const std::uint8_t sz[] = {'1', 0, 0, 0};
    k->set_value(u"AutoReboot", platform::RegType::Sz, sz, 4);
    // The same pointer receives the second key, which replaces the first handle. The last one is
    // released at the end of the block, before the code under test reads the registry.
    reg.open_key(platform::RegHive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power",
                 platform::RegAccess::SetValue, k);
    const std::uint8_t zero[] = {0, 0, 0, 0};
    k->set_value(u"HiberbootEnabled", platform::RegType::Dword, zero, 4);
  }
  test::ScopedRegistry rs(reg);
  test::PinnedTz tz;
  std::vector<Incident> incidents;
  // The incident with the unreadable time goes in first, so finding it last in the result shows
  // that the function sorts its input.
  incidents.push_back(classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "0"}}, {}, "garbage")));
  for (int day = 1; day <= 7; ++day)
    incidents.push_back(
        classify_kernel_power_41(event("k", 41, {{"BugcheckCode", "0"}}, {}, fmt::format("2024-03-0{}T00:00:00Z", day))));
  const auto s = complete_sudden_reboot_stats(incidents, 30, SystemCounters{1, 2, 3});
  ASSERT_EQ(s.incidents.size(), 8u);
  const auto calls = log.calls();
  // Eight incidents lead to five queries, for March 7 back to March 3. The limit keeps a machine
  // with a long history of crashes from causing a query per incident.
  ASSERT_EQ(calls.size(), 5u);
  // The window runs from 15 minutes to 15 seconds before the incident. For midnight on March 7
  // that is 23:45:00 to 23:59:45, and the event served above, at 23:59:30, lies inside.
  EXPECT_EQ(calls[0].query,
            "*[System[TimeCreated[@SystemTime >= '2024-03-06T23:45:00.000Z' and @SystemTime <= "
            "'2024-03-06T23:59:45.000Z']]]");
  // The time is local, nine hours ahead in the pinned zone: 23:59:30 becomes 08:59:30. The blank
  // first value is skipped. The detail is cut at 60 characters, which are the 14 of "spaced  value
  // " and 46 of the 100 x.
  EXPECT_EQ(s.incidents[0].last_active_event,
            std::optional<std::string>("08:59:30 [Microsoft-Windows-Kernel-General #16] (spaced  value " +
                                       std::string(46, 'x') + ")"));  // the reader trims; inner spaces stay
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(s.incidents[i].last_active_event, std::nullopt) << i;
  EXPECT_EQ(s.incidents.back().timestamp, "garbage");
  EXPECT_EQ(s.kp41_count, 8u);
  EXPECT_EQ(s.silent_power_cut_count, 8u);
  EXPECT_EQ(s.auto_reboot_enabled, std::nullopt);  // REG_SZ
  EXPECT_EQ(s.fast_startup_enabled, std::optional<bool>(false));
  // The three counters were passed in as 1, 2 and 3, so two of them swapped on the way would show.
  EXPECT_EQ(s.dump_creation_failures, 1u);
  EXPECT_EQ(s.bad_block_events, 2u);
  EXPECT_EQ(s.gpu_tdr_events, 3u);
}

// Recommendations.

TimelineEvent tl_event(EventCategory c, std::uint32_t id, std::optional<std::string> exc = {}) {
  TimelineEvent t;
  t.category = c;
  t.event_id = id;
  // This field holds the stop code for a blue screen but the service name for a service event,
  // just as the system classifier fills it. The service test below depends on that.
  t.exception_code = std::move(exc);
  return t;
}

// Keeps the order and any repeats, so comparing the result also checks how the recommendations are
// sorted and that none appears twice.
std::vector<std::string> ids(const std::vector<Recommendation>& r) {
  std::vector<std::string> out;
  for (const auto& x : r) out.push_back(x.id);
  return out;
}

TEST(Recommendations, HealthyWhenNothingHappened) {
  const auto r = build_log_recommendations(7, {}, {}, 0, SuddenRebootStats{});
  ASSERT_EQ(ids(r), std::vector<std::string>{"rec-healthy"});
  EXPECT_EQ(r[0].title, "최근 7일간 중대한 시스템 장애 없음");
  EXPECT_EQ(r[0].category, EventCategory::Service);
  EXPECT_EQ(r[0].severity, Severity::Info);
}

TEST(Recommendations, BlueScreenDumpsWithoutEvents) {
  // Dump files are enough for this record even when the log has no matching event, as after the
  // log was cleared. The title then counts 0 events and 2 dumps.
  const auto r = build_log_recommendations(30, {}, {}, 2, SuddenRebootStats{});
  ASSERT_EQ(ids(r), std::vector<std::string>{"rec-bsod"});
  EXPECT_EQ(r[0].title, "블루스크린(BSOD) 감지 — 0건 (덤프 2개)");
  EXPECT_EQ(r[0].cause_summary,
            "커널 드라이버 충돌, 메모리(RAM) 불안정 또는 시스템 파일 손상으로 블루스크린(BSOD)이 발생했습니다.");
  ASSERT_EQ(r[0].steps.size(), 3u);
  EXPECT_EQ(r[0].steps[2], "덤프 파일(2개)이 C:\\Windows\\Minidump에 저장되어 있으므로 원인 드라이버 정밀 분석 시 함께 보관하세요.");
  EXPECT_EQ(r[0].suggested_tab, std::nullopt);
  EXPECT_EQ(r[0].repair_action_id, std::optional<std::string>("sfc_scan"));
}

// The code ends at the first space or parenthesis, may be in either case and may lack its 0x.
// "159" is read as decimal and so finds 0x9F, while "1a" can only be hex. A code without a row is
// quoted unchanged after "Stop Code:", so the user still sees it.
TEST(Recommendations, BugCheckLinesFindTheirRowByTheActualCode) {
  struct Case {
    std::string code;
    std::string cause;
    bool memtest;
  };
  const std::string mm = "MEMORY_MANAGEMENT (0x1A): RAM 불량, XMP/EXPO 메모리 오버클럭 불안정 또는 페이지 파일 손상 가능성 높음";
  const std::string dpsf =
      "DRIVER_POWER_STATE_FAILURE (0x9F): 절전/전원 전환 중 장치 드라이버 응답 지연 (빠른 시작 또는 USB/GPU 드라이버 문제)";
  const Case cases[] = {
      {"0x0000001a", mm, true},
      {" 0X1A ", mm, true},
      {"1a", mm, true},
      {"0x0000009f (0xffffd001c1e0a3a0, 0x0000000000000003, 0x0, 0x0)", dpsf, false},  // as real events write it
      {"159", dpsf, false},                                                            // decimal
      {"0x0000007a(0x1, 0x2)", "KERNEL_DATA_INPAGE_ERROR (0x7A): SSD/HDD 읽기 오류, SATA/NVMe 케이블 접촉 불량 또는 RAM 오류", true},
      {"0xdeadbeef", "Stop Code: 0xdeadbeef", false},
      {"코드 미상", "Stop Code: 코드 미상", false},
  };
  for (const auto& c : cases) {
    const auto r = build_log_recommendations(30, {tl_event(EventCategory::Bsod, 1001, c.code)}, {}, 0, SuddenRebootStats{});
    ASSERT_EQ(r[0].id, "rec-bsod");
    EXPECT_EQ(r[0].title, "블루스크린(BSOD) 감지 — 1건 (덤프 0개)");
    EXPECT_EQ(r[0].cause_summary, c.cause) << c.code;
    // Comparing two booleans checks both directions: the memory test tab must be offered for the
    // rows that suspect RAM and must be absent for the others.
    EXPECT_EQ(r[0].suggested_tab == std::optional<std::string>("memtest"), c.memtest) << c.code;
    if (c.memtest) {
      EXPECT_EQ(r[0].steps.size(), 3u);
      EXPECT_EQ(r[0].steps[1], "아래 '메모리 테스트' 탭으로 이동해 RAM 패턴 오류 검출 검사를 실행하세요.");
    }
  }
}

TEST(Recommendations, OnlyNeighbouringEqualLinesAreDropped) {
  // The helper returns a copy of the sentence, so the text outlives the temporary list of
  // recommendations it was taken from.
  auto cause = [](std::vector<std::string> codes) {
    std::vector<TimelineEvent> tl;
    for (auto& c : codes) tl.push_back(tl_event(EventCategory::Bsod, 1001, c));
    return build_log_recommendations(30, tl, {}, 0, SuddenRebootStats{})[0].cause_summary;
  };
  const std::string l9f =
      "DRIVER_POWER_STATE_FAILURE (0x9F): 절전/전원 전환 중 장치 드라이버 응답 지연 (빠른 시작 또는 USB/GPU 드라이버 문제)";
  const std::string l7e =
      "SYSTEM_THREAD_EXCEPTION_NOT_HANDLED (0x7E): 그래픽/칩셋/네트워크 등 장치 드라이버 결함 또는 디스크 공간 부족";
  // Two equal lines in a row become one. In the next case the same two codes have another between
  // them, so three lines remain. Sorting before removing repeats would break that case and lose
  // the order of events.
  EXPECT_EQ(cause({"0x9f", "0x9f", "0x7e"}), l9f + " / " + l7e);
  EXPECT_EQ(cause({"0x9f", "0x7e", "0x9f"}), l9f + " / " + l7e + " / " + l9f);
}

TEST(Recommendations, PowerAndBlueScreenAreExclusive) {
  SuddenRebootStats silent;
  silent.silent_power_cut_count = 2;
  silent.kp41_count = 3;
  silent.auto_reboot_enabled = true;
  silent.bad_block_events = 3;
  const std::vector<TimelineEvent> kp41 = {tl_event(EventCategory::Bsod, 41)};
  // The statistics report silent power cuts, yet a real blue screen event takes precedence and the
  // power record is left out. The user gets one explanation for the restarts instead of two.
  EXPECT_EQ(ids(build_log_recommendations(30, {tl_event(EventCategory::Bsod, 1001, "0x9f")}, {}, 0, silent)),
            std::vector<std::string>{"rec-bsod"});
  const auto r = build_log_recommendations(30, kp41, {}, 0, silent);
  ASSERT_EQ(ids(r), std::vector<std::string>{"rec-silent-power-cut"});
  // The facts in the parentheses come from the statistics: restart after a crash is on, and there
  // are 3 bad block events. The full stop and space in the search text check how the sentence
  // joins the next one.
  EXPECT_NE(r[0].cause_summary.find("끊겼습니다 (AutoReboot=1(활성) · 디스크 배드블록 3회). "), std::string::npos)
      << r[0].cause_summary;
  EXPECT_EQ(r[0].evidence, "최근 30일간 Kernel-Power 41 3건 중 돌연사 2건");
  EXPECT_EQ(r[0].repair_action_id, std::optional<std::string>("disable_auto_reboot"));
  silent.auto_reboot_enabled = false;
  silent.bad_block_events = 0;
  // With the setting off and no bad blocks there is nothing to list, so the parentheses must
  // vanish as a whole instead of staying empty.
  EXPECT_NE(build_log_recommendations(30, kp41, {}, 0, silent)[0].cause_summary.find("끊겼습니다. "), std::string::npos);
  // Empty statistics mean that no silent cut is known, so the general power record is used. It
  // counts the 41 and the 6008 together, hence 2.
  const auto plain = build_log_recommendations(30, {tl_event(EventCategory::Bsod, 41), tl_event(EventCategory::Bsod, 6008)},
                                               {}, 0, SuddenRebootStats{});
  ASSERT_EQ(ids(plain), std::vector<std::string>{"rec-kp41"});
  EXPECT_EQ(plain[0].title, "비정상 전원 차단 / 강제 재부팅 감지 — 2건");
}

TEST(Recommendations, StorageSeverityServicesAndTheFinalOrder) {
  std::vector<TimelineEvent> tl = {tl_event(EventCategory::Storage, 129), tl_event(EventCategory::Storage, 153)};
  EXPECT_EQ(build_log_recommendations(30, tl, {}, 0, SuddenRebootStats{})[0].severity, Severity::Warning);
  // A single event with id 55 raises the record from warning to critical; the ids 129 and 153
  // alone do not.
  tl.push_back(tl_event(EventCategory::Storage, 55));
  auto storage = build_log_recommendations(30, tl, {}, 0, SuddenRebootStats{})[0];
  EXPECT_EQ(storage.severity, Severity::Critical);
  EXPECT_EQ(storage.suggested_tab, std::optional<std::string>("cleaner"));
  EXPECT_EQ(storage.repair_action_id, std::optional<std::string>("chkdsk_scan"));

  std::vector<TimelineEvent> services;
  // Six events name five services. The names are sorted and made unique, and the first four are
  // listed, so WSearch is dropped although it failed twice. The title still counts the 6 events.
  for (std::string n : {"WSearch", "BITS", "WSearch", "Audiosrv", "Dnscache", "Spooler"})
    services.push_back(tl_event(EventCategory::Service, 7031, n));
  auto svc = build_log_recommendations(30, services, {}, 0, SuddenRebootStats{});
  ASSERT_EQ(ids(svc), std::vector<std::string>{"rec-service"});
  EXPECT_EQ(svc[0].cause_summary.find("백그라운드 서비스(Audiosrv, BITS, Dnscache, Spooler)가"), 0u);
  EXPECT_EQ(svc[0].title, "Windows 서비스 비정상 종료 — 6건");

  AppRanking hang_only{"hang.exe", 2, 0, 2, std::nullopt, "2024-03-01 00:00:00"};
  AppRanking crashing{"crash.exe", 0, 1, 1, std::string("foo.dll"), "2024-03-01 00:00:00"};
  auto r = build_log_recommendations(30, {tl_event(EventCategory::Bsod, 41), tl_event(EventCategory::GpuReset, 4101)},
                                     {hang_only, crashing}, 0, SuddenRebootStats{});
  // The number in an application id is its place in the ranking, given before the final sort. The
  // crash is a warning and the hang is information, so rec-app-1 comes ahead of rec-app-0. Code
  // that looks up a ranking row by this number must not use the position in the result.
  EXPECT_EQ(ids(r), (std::vector<std::string>{"rec-kp41", "rec-gpu", "rec-app-1", "rec-app-0"}));
}

TEST(Recommendations, ApplicationVariantsByModule) {
  struct Case {
    std::optional<std::string> module;
    std::uint32_t crashes;
    std::string cause_start;
    std::vector<std::string> commands;
  };
  // A hang without a module keeps the hang wording even if there was a crash too, but the crash
  // adds the sfc command. The module name in capitals shows that the match ignores case, while the
  // sentence quotes the name as it was logged.
  const Case cases[] = {
      {std::nullopt, 0, "a.exe가 응답 없음(Hang) 상태로 멈춘 이력이 2회", {}},
      {std::nullopt, 1, "a.exe가 응답 없음(Hang) 상태로 멈춘 이력이 2회", {"sfc /scannow"}},
      {"NVWGF2UMX.DLL", 1, "a.exe 실행 중 그래픽/DirectX 모듈(NVWGF2UMX.DLL)", {"sfc /scannow"}},
      {"KERNELBASE.dll", 1, "a.exe가 Windows 핵심/VC++ 런타임(KERNELBASE.dll)", {"sfc /scannow"}},
      {"clr.dll", 1, "a.exe의 .NET 런타임(clr.dll)", {"sfc /scannow"}},
      {"foo.dll", 1, "a.exe 충돌의 직접 원인 모듈로 'foo.dll'", {"sfc /scannow"}},
  };
  for (const auto& c : cases) {
    AppRanking row{"a.exe", 2, c.crashes, 2 + c.crashes, c.module, "2024-03-01 00:00:00"};
    const auto r = build_log_recommendations(30, {}, {row}, 0, SuddenRebootStats{});
    ASSERT_EQ(ids(r), std::vector<std::string>{"rec-app-0"});
    EXPECT_EQ(r[0].cause_summary.find(c.cause_start), 0u) << r[0].cause_summary;
    EXPECT_EQ(r[0].commands, c.commands) << c.cause_start;
    EXPECT_EQ(r[0].severity, c.crashes ? Severity::Warning : Severity::Info);
    // The title counts from 1 for the reader, while the id counts from 0: the same row is "#1"
    // here and rec-app-0 above.
    EXPECT_EQ(r[0].title, fmt::format("반복 장애 프로세스 #1: a.exe (먹통 2 · 충돌 {})", c.crashes));
    EXPECT_EQ(r[0].evidence,
              fmt::format("최근 발생: 2024-03-01 00:00:00 / 주요 모듈: {}", c.module.value_or("없음(응답 대기)")));
  }
  // Five equal rows give three records, so a long ranking can't crowd out the other advice.
  std::vector<AppRanking> five(5, AppRanking{"x.exe", 1, 0, 1, std::nullopt, "t"});
  EXPECT_EQ(ids(build_log_recommendations(30, {}, five, 0, SuddenRebootStats{})),
            (std::vector<std::string>{"rec-app-0", "rec-app-1", "rec-app-2"}));
}

// Every field of the records the whole-analysis golden file does not hold
// (the blue screen with a memory suspect and dumps, the two power records,
// WHEA, the healthy one), one record a line: a field written into its
// neighbour's place shows here.
TEST(Recommendations, TheRecordsOutsideTheWholeAnalysisFieldByField) {
  // The nonzero counts are 2, 3, 4 and 5, all different, so a sentence that takes the wrong
  // counter differs from the golden file. The runs below use different day counts for the same
  // reason.
  SuddenRebootStats silent;
  silent.silent_power_cut_count = 2;
  silent.kp41_count = 3;
  silent.auto_reboot_enabled = true;
  silent.fast_startup_enabled = true;
  silent.bad_block_events = 4;
  silent.gpu_tdr_events = 5;
  const std::vector<std::vector<Recommendation>> runs = {
      build_log_recommendations(30, {tl_event(EventCategory::Bsod, 1001, "0x1a"), tl_event(EventCategory::Bsod, 1001, "0x9f")},
                                {}, 2, SuddenRebootStats{}),
      build_log_recommendations(14, {tl_event(EventCategory::Bsod, 41)}, {}, 0, silent),
      build_log_recommendations(7, {tl_event(EventCategory::Bsod, 6008), tl_event(EventCategory::Hardware, 19),
                                    tl_event(EventCategory::Hardware, 46)},
                                {}, 0, SuddenRebootStats{}),
      build_log_recommendations(3, {}, {}, 0, SuddenRebootStats{}),
  };
  std::string got;
  // Each record ends with a line break, the last one too, so the golden file must also end with
  // one.
  for (const auto& run : runs)
    for (const auto& r : run) got += rec::to_text(r) + "\n";
  const std::string golden = test::read_text(std::string(ZOV_FIXTURES_DIR) + "/eventlog/recommendations.jsonl");
  EXPECT_EQ(got, golden) << got;
}

// The whole analysis over the fake event log.

std::string xml(std::string provider, int id, std::string time, std::string record, std::string data = "") {
  // The arguments are inserted without escaping. That lets data carry ready-made elements and time
  // carry "garbage", but a provider with a quote or an ampersand would produce broken XML.
  return fmt::format(
      "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='{}'/>"
      "<EventID>{}</EventID><Level>2</Level><TimeCreated SystemTime='{}'/><EventRecordID>{}</EventRecordID>"
      "</System><EventData>{}</EventData></Event>",
      provider, id, time, record, data);
}

// Runs analyze_event_logs against two lists of event XML. The replaced log, registry, time zone,
// clock, environment and drive keep the state of the test machine out of the result.
class WholeAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lists are read when a query arrives, not when the handler is set. A test can therefore
    // replace system_ or application_ after SetUp, and the next analysis sees the new events.
    log_.select = [this](const std::string& channel, const std::string& query) {
      std::vector<test::FakeEventLog::Event> out;
      // Queries for the events before an incident carry absolute times, the two channel queries a
      // time difference. This text tells them apart. 07:45 is 15 minutes before the power cut at
      // 08:00, so that one incident gets a preceding event.
      if (query.find("TimeCreated[@SystemTime >=") != std::string::npos) {
        if (query.find("'2024-03-10T07:45:00.000Z'") != std::string::npos)
          out.push_back({xml("Service Control Manager", 7036, "2024-03-10T07:59:00.0000000Z", "99",
                             "<Data Name='param1'>Windows Update</Data>")});
        return out;
      }
      // The window in the query is not applied here: old events are returned too, and the analysis
      // has to drop them itself.
      for (const auto& e : channel == "System" ? system_ : application_) out.push_back({e});
      return out;
    };
    // The rows are not in time order, which leaves the sorting to the analysis. The provider in
    // lower case checks the match without regard to case, and its unreadable time must not remove
    // the event.
    system_ = {
        xml("service control manager", 7031, "garbage", "120", "<Data Name='param1'>Spooler</Data>"),
        xml("Microsoft-Windows-Kernel-Power", 41, "2024-03-10T08:00:00.0000000Z", "110",
            "<Data Name='BugcheckCode'>0</Data><Data Name='PowerButtonTimestamp'>0</Data>"),
        xml("Microsoft-Windows-WER-SystemErrorReporting", 1001, "2024-03-11T08:00:00.0000000Z", "109",
            "<Data Name='param1'>0x0000009f (0x3, 0x0, 0x0, 0x0)</Data>"),
        xml("volmgr", 46, "2024-03-09T08:00:00.0000000Z", "108"),
        xml("Disk", 7, "2024-03-09T07:00:00.0000000Z", "107", "<Data>\\Device\\Harddisk0\\DR0</Data>"),
        xml("Display", 4101, "2024-03-09T06:00:00.0000000Z", "106"),
        xml("EventLog", 6008, "2023-12-01T00:00:00.0000000Z", "105"),  // older than the cut-off
        "<Event><System><EventID>abc</EventID></System></Event>",      // no record
    };
    application_ = {
        xml("Application Error", 1000, "2024-03-12T01:00:00.0000000Z", "502",
            "<Data Name='AppName'>chrome.exe</Data><Data Name='ModuleName'>KERNELBASE.dll</Data>"
            "<Data Name='ExceptionCode'>c0000005</Data>"),
        xml("Application Hang", 1002, "2024-03-12T02:00:00.0000000Z", "503", "<Data>Lightroom.exe</Data>"),
    };
  }
  // The order of these members matters. Each scoped object refers to the one declared before it,
  // and members are destroyed in reverse, so the replacement is undone before the fake behind it
  // goes away.
  test::FakeEventLog log_;
  test::ScopedEventLog scope_{log_};
  test::FakeRegistry reg_;
  test::ScopedRegistry reg_scope_{reg_};
  test::PinnedTz tz_;
  // The windows are counted back from this instant: 30 days reach to 2024-02-14T00:00:00Z, as
  // February has 29 days in 2024. Moving it changes which events count, and with them the golden
  // file.
  test::FixedNow now_{"2024-03-15T00:00:00Z"};
  test::TempDir empty_;
  test::ScopedEnv local_{"LOCALAPPDATA", empty_.path().string()};
  // Also on Windows: the machine's own C:\Windows\Minidump is never read.
  test::ScopedSystemDrive drive_{empty_.path()};
  std::vector<std::string> system_, application_;
};

TEST_F(WholeAnalysis, DaysAreClampedAndTheQueriesCarryTheWindow) {
  // The day count is held between 1 and 90, so 0 becomes 1 and 365 becomes 90. The result reports
  // the value used, not the one asked for.
  EXPECT_EQ(analyze_event_logs(0).days, 1u);
  EXPECT_EQ(analyze_event_logs(365).days, 90u);
  const auto calls = log_.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].channel, "System");
  EXPECT_EQ(calls[0].query.rfind("<QueryList>", 0), 0u);
  EXPECT_NE(calls[0].query.find("&lt;= 86400000]]]</Select>"), std::string::npos);
  EXPECT_EQ(calls[1].channel, "Application");
  EXPECT_EQ(calls[1].query, application_query(86400000));
  bool ninety = false;
  // 90 days are 90 * 86400000 = 7776000000 ms, more than 32 bits can hold, so this also catches a
  // narrow multiplication. Searching through the calls avoids depending on how many queries the
  // first run made.
  for (const auto& c : log_.calls()) ninety = ninety || c.query.find("&lt;= 7776000000]]]</Select>") != std::string::npos;
  EXPECT_TRUE(ninety);
}

TEST_F(WholeAnalysis, BothQueriesFailingGiveTwoWarningsAndAHealthyRecord) {
  // A failed channel adds a warning and counts as empty; it doesn't end the analysis. Verdict and
  // advice then look like those of a quiet log, so the warnings are what tells the two apart.
  log_.open_errors["System"] = 15001;
  log_.open_errors["Application"] = 15007;
  const auto a = analyze_event_logs(7);
  EXPECT_EQ(a.warnings, (std::vector<std::string>{"System 채널 조회 실패 (Win32 error 15001)",
                                                  "Application 채널 조회 실패 (Win32 error 15007)"}));
  EXPECT_TRUE(a.timeline.empty());
  EXPECT_EQ(a.sudden_reboot.verdict_level, VerdictLevel::Clean);
  EXPECT_EQ(ids(a.recommendations), std::vector<std::string>{"rec-healthy"});
}

// The crash dumps are those of the mapped drive: a PC that has had a blue
// screen sees none of its own in the test.
TEST_F(WholeAnalysis, TheDumpListingComesFromTheMappedDrive) {
  std::filesystem::create_directories(empty_.path() / "Windows" / "Minidump");
  test::write_text(empty_.path() / "Windows" / "Minidump" / "031024-12345-01.dmp", "PAGEDU64");
  const auto a = analyze_event_logs(30);
  ASSERT_EQ(a.minidumps.size(), 1u);
  EXPECT_EQ(a.minidumps[0].file_name, "031024-12345-01.dmp");
  EXPECT_EQ(a.minidumps[0].path, "C:\\Windows\\Minidump\\031024-12345-01.dmp");
  EXPECT_EQ(a.minidumps[0].size_bytes, 8u);
}

TEST_F(WholeAnalysis, TheRecordIsTheSameOnEverySystem) {
  const auto a = analyze_event_logs(30);
  // These are the Kernel-Power 41, the stop code event 1001 and the volmgr 46. The 6008 would be a
  // fourth, but it is from December and outside the 30 days.
  EXPECT_EQ(a.bsod_count, 3u);
  EXPECT_EQ(a.precursor_count, 2u);
  EXPECT_EQ(a.app_crash_count, 1u);
  EXPECT_EQ(a.app_hang_count, 1u);
  // Six system and two application events remain. The old 6008 and the event whose id is not a
  // number are dropped, while the one with the unreadable time stays and comes last.
  EXPECT_EQ(a.timeline.size(), 8u);
  EXPECT_EQ(a.timeline.back().timestamp, "garbage");
  EXPECT_EQ(a.sudden_reboot.dump_creation_failures, 1u);
  EXPECT_EQ(a.sudden_reboot.bad_block_events, 1u);
  EXPECT_EQ(a.sudden_reboot.gpu_tdr_events, 1u);
  const std::string golden = test::read_text(std::string(ZOV_FIXTURES_DIR) + "/eventlog/fake_analysis.json");
  EXPECT_EQ(rec::to_text(a) + "\n", golden) << rec::to_text(a);
}

// Events dated outside the window, however far (a FILETIME of 1, the year
// 1000, past 2262, a clock set days ahead), count nowhere: no timeline row,
// no incident, no verdict. One inside the window still counts.
TEST_F(WholeAnalysis, EventsOutsideTheWindowNeverCountWhateverTheirYear) {
  // Signed 64-bit nanoseconds since 1970 cover 1677-09-21 to 2262-04-11. The dates 1677-09-01 and
  // 2262-06-01 lie just outside, where an overflow could wrap a distant year into the window and
  // let the event count.
  const std::string far[] = {
      "1601-01-01T00:00:00.0000001Z", "1000-01-01T00:00:00.0000000Z", "0000-01-01T00:00:00Z",
      "1677-09-01T00:00:00.0000000Z", "2262-06-01T00:00:00.0000000Z", "2300-01-01T00:00:00.0000000Z",
      "3000-01-01T00:00:00.0000000Z", "9999-12-31T23:59:59.9999999Z",
      "2024-03-20T00:00:00.0000000Z",  // five days after now
      "2024-02-13T23:59:59.9990000Z",  // a millisecond more than 30 days before now
  };
  // Code 0 without a button press is the most serious class, so one such event slipping through
  // would change the verdict from clean to critical.
  const std::string power_cut = "<Data Name='BugcheckCode'>0</Data><Data Name='PowerButtonTimestamp'>0</Data>";
  for (const auto& time : far) {
    system_ = {xml("Microsoft-Windows-Kernel-Power", 41, time, "7", power_cut)};
    application_ = {xml("Application Error", 1000, time, "8", "<Data Name='AppName'>far.exe</Data>")};
    const auto a = analyze_event_logs(30);
    EXPECT_TRUE(a.timeline.empty()) << time;
    EXPECT_EQ(a.sudden_reboot.kp41_count, 0u) << time;
    EXPECT_EQ(a.sudden_reboot.verdict_level, VerdictLevel::Clean) << time;
    EXPECT_EQ(a.bsod_count + a.app_crash_count, 0u) << time;
    EXPECT_TRUE(a.app_rankings.empty()) << time;
  }
  // Beside them, an event inside the window is the one that counts.
  system_.clear();
  for (std::size_t i = 0; i < std::size(far); ++i)
    system_.push_back(xml("Microsoft-Windows-Kernel-Power", 41, far[i], std::to_string(10 + i), power_cut));
  // The ten distant events have the records 10 to 19 and this one has 99. It is one day before the
  // fixed time, so it lies well inside the window.
  system_.push_back(xml("Microsoft-Windows-Kernel-Power", 41, "2024-03-14T00:00:00.0000000Z", "99", power_cut));
  application_.clear();
  const auto a = analyze_event_logs(30);
  ASSERT_EQ(a.timeline.size(), 1u);
  // Midnight UTC is 09:00 in the pinned zone. The milliseconds below stay in UTC: 1710374400000 is
  // 19796 whole days after 1970.
  EXPECT_EQ(a.timeline[0].timestamp, "2024-03-14 09:00:00");
  ASSERT_EQ(a.sudden_reboot.incidents.size(), 1u);
  EXPECT_EQ(a.sudden_reboot.incidents[0].timestamp_ms, 1710374400000);
  EXPECT_EQ(a.sudden_reboot.verdict_level, VerdictLevel::Critical);
}

}  // namespace
}  // namespace zov::logs
