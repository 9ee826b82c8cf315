// The exact bytes of every answer and event payload the page receives, on
// fixed records: the writers may change shape, these texts may not.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/events.hpp"
#include "common/json_write.hpp"
#include "common/record.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/processes.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/system_overview.hpp"
#include "monitor/telemetry.hpp"
#include "repair_mod/repair_history.hpp"
#include "settings_mod/settings.hpp"
#include "support/fake_shell.hpp"
#include "updater_mod/update_state.hpp"

namespace zov {
namespace {

// At 18446744073709551615 this is far above 2^53, so a writer that passed 64-bit counts through a
// double would change the digits the tests expect.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// JSON has no spelling for NaN. The tests below expect null wherever this value is put.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Works for a single record and for a vector of records alike, so every direct comparison below
// goes through the same compact writer.
template <class T>
std::string text_of(const T& value) {
  return rec::to_text(value);
}

TEST(AnswerBytes, Settings) {
  settings::AppSettings s = settings::default_app_settings();
  s.auto_start_windows = true;
  s.schedule_mode = "weekly";
  s.schedule_time = "23:59";
  s.schedule_weekday = 7;
  s.last_run_at = "2024-01-01 09:00:00";
  s.last_report_path = "C:\\보고서\\\"a\".html";
  s.reports_dir = "C:\\r\n";
  s.update_server_url = "";
  s.auto_check_updates = false;
  EXPECT_EQ(text_of(s),
            R"({"autoStartWindows":true,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"weekly",)"
            R"("scheduleTime":"23:59","scheduleWeekday":7,"taskLogCheck":true,"taskSafeClean":false,)"
            R"("taskSaveReport":true,"lastRunAt":"2024-01-01 09:00:00","lastRunSummary":null,)"
            R"("lastReportPath":"C:\\보고서\\\"a\".html","reportsDir":"C:\\r\n","updateServerUrl":"",)"
            R"("autoCheckUpdates":false})");
  EXPECT_EQ(settings::serialize_app_settings_pretty(s).value(),
            "{\n  \"autoStartWindows\": true,\n  \"autoStartBlackbox\": true,\n  \"scheduleEnabled\": false,\n"
            "  \"scheduleMode\": \"weekly\",\n  \"scheduleTime\": \"23:59\",\n  \"scheduleWeekday\": 7,\n"
            "  \"taskLogCheck\": true,\n  \"taskSafeClean\": false,\n  \"taskSaveReport\": true,\n"
            "  \"lastRunAt\": \"2024-01-01 09:00:00\",\n  \"lastRunSummary\": null,\n"
            "  \"lastReportPath\": \"C:\\\\보고서\\\\\\\"a\\\".html\",\n  \"reportsDir\": \"C:\\\\r\\n\",\n"
            "  \"updateServerUrl\": \"\",\n  \"autoCheckUpdates\": false\n}");
}

TEST(AnswerBytes, Overview) {
  monitor::SystemOverview o;
  o.host_name = "PC-01";
  o.os_name = "Windows";
  o.os_version = "Windows 11 Pro";
  o.cpu_brand = "Intel(R) Core(TM) i7";
  o.cpu_cores = 16;
  o.uptime_seconds = 0;
  o.total_memory_bytes = kU64Max;
  // This is 2^53 + 1. A detour through a double would give 9007199254740992, so the final 3 shows
  // that the digits come from the integer itself.
  o.used_memory_bytes = 9007199254740993ull;  // not representable as a double
  o.available_memory_bytes = 1;
  // The values are positional: total 1000, available 250, used 750. Using different numbers for
  // the last two reveals a swap. The second drive shows that empty names and zero sizes keep their
  // keys.
  o.drives = {{"C:", "C:\\", "NTFS", 1000, 250, 750}, {"", "/", "", 0, 0, 0}};
  o.user_profile = "C:\\Users\\홍길동";
  EXPECT_EQ(text_of(o),
            R"({"hostName":"PC-01","osName":"Windows","osVersion":"Windows 11 Pro","cpuBrand":"Intel(R) Core(TM) i7",)"
            R"("cpuCores":16,"uptimeSeconds":0,"totalMemoryBytes":18446744073709551615,)"
            R"("usedMemoryBytes":9007199254740993,"availableMemoryBytes":1,"drives":[)"
            R"({"name":"C:","mountPoint":"C:\\","fileSystem":"NTFS","totalBytes":1000,"availableBytes":250,"usedBytes":750},)"
            R"({"name":"","mountPoint":"/","fileSystem":"","totalBytes":0,"availableBytes":0,"usedBytes":0}],)"
            R"("userProfile":"C:\\Users\\홍길동"})");
  // An empty list keeps its key and is written as [], not null or left out. The comma in the
  // searched text shows that the next field still follows.
  o.drives.clear();
  EXPECT_NE(text_of(o).find(R"("drives":[],)"), std::string::npos);
}

TEST(AnswerBytes, Telemetry) {
  // The percentages are floats and must be printed with the shortest digits for a float. Widened
  // to double first, 0.1f would print as 0.10000000149011612 instead of 0.1.
  monitor::LiveTelemetry t{1700000000123, 12.3f, 3, kU64Max, 0.1f};
  EXPECT_EQ(text_of(t),
            R"({"timestampMs":1700000000123,"cpuUsagePercent":12.3,"memoryUsedBytes":3,)"
            R"("memoryTotalBytes":18446744073709551615,"memoryPercent":0.1})");
  // Both NaN and infinity become null, and the timestamp is signed, so -1 survives as written.
  t = {-1, kNaN, 0, 0, std::numeric_limits<float>::infinity()};
  EXPECT_EQ(text_of(t),
            R"({"timestampMs":-1,"cpuUsagePercent":null,"memoryUsedBytes":0,"memoryTotalBytes":0,"memoryPercent":null})");
  // A whole float keeps its ".0", and a very small one uses an exponent of at least two digits, so
  // 1e-7f reads 1e-07. The remaining fields still hold the values assigned above.
  t.cpu_usage_percent = 100.0f;
  t.memory_percent = 1e-7f;
  EXPECT_EQ(text_of(t),
            R"({"timestampMs":-1,"cpuUsagePercent":100.0,"memoryUsedBytes":0,"memoryTotalBytes":0,"memoryPercent":1e-07})");
}

TEST(AnswerBytes, Processes) {
  // The first pid is the largest 32-bit value and must not turn into -1. The NaN in the second row
  // makes only that one cell null, and the rest of the row is written as usual.
  std::vector<monitor::ProcessInfo> rows = {
      {4294967295u, "chrome.exe", 33.333332f, kU64Max, "Run", false},
      {4, "System", kNaN, 0, "Run", true},
  };
  EXPECT_EQ(text_of(rows),
            R"([{"pid":4294967295,"name":"chrome.exe","cpuUsage":33.333332,"memoryBytes":18446744073709551615,)"
            R"("status":"Run","isProtected":false},)"
            R"({"pid":4,"name":"System","cpuUsage":null,"memoryBytes":0,"status":"Run","isProtected":true}])");
  // No rows gives an empty array, so the page can loop over the answer without a null check.
  EXPECT_EQ(text_of(std::vector<monitor::ProcessInfo>{}), "[]");
}

TEST(AnswerBytes, StartupApps) {
  // The command carries its own quotes and backslashes, which are escaped, while the forward
  // slashes in it and in the impact hint are left as they are.
  std::vector<monitor::StartupApp> apps = {
      {"OneDrive", "\"C:\\OneDrive.exe\" /background", "현재 사용자", "클라우드/업데이터"},
      {"", "", "전체 시스템", "일반"},
  };
  EXPECT_EQ(text_of(apps),
            R"([{"name":"OneDrive","command":"\"C:\\OneDrive.exe\" /background","scope":"현재 사용자",)"
            R"("impactHint":"클라우드/업데이터"},{"name":"","command":"","scope":"전체 시스템","impactHint":"일반"}])");
  EXPECT_EQ(text_of(std::vector<monitor::StartupApp>{}), "[]");
}

TEST(AnswerBytes, SecurityPosture) {
  // Each flag has three states. A fresh record has none of them set, and an unset flag is written
  // as null, which differs from false.
  monitor::SecurityPosture p;
  EXPECT_EQ(text_of(p),
            R"({"defenderEnabled":null,"realTimeProtection":null,"firewallDomain":null,"firewallPrivate":null,)"
            R"("firewallPublic":null,"tpmPresent":null,"tpmReady":null})");
  // Sets four of the seven flags, two true and two false. The other three must stay null beside
  // them.
  p.defender_enabled = true;
  p.real_time_protection = false;
  p.firewall_public = true;
  p.tpm_ready = false;
  EXPECT_EQ(text_of(p),
            R"({"defenderEnabled":true,"realTimeProtection":false,"firewallDomain":null,"firewallPrivate":null,)"
            R"("firewallPublic":true,"tpmPresent":null,"tpmReady":false})");
}

TEST(AnswerBytes, PhysicalDisks) {
  // Optional numbers that are present but zero, here the wear and the write errors, must print as
  // 0 and not as null. The temperature is signed, so -5 is kept.
  monitor::PhysicalDisk full{"Samsung SSD 980", "SSD", "NVMe", "Healthy", 1000204886016ull, -5, 0u, kU64Max, 0ull,
                             12345ull};
  // Absent optionals keep their keys with null. The size is a plain number, so it prints 0, and
  // the "-" strings pass through unchanged.
  monitor::PhysicalDisk bare{"-", "Unspecified", "-", "Unknown", 0, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt};
  EXPECT_EQ(text_of(std::vector<monitor::PhysicalDisk>{full, bare}),
            R"([{"friendlyName":"Samsung SSD 980","mediaType":"SSD","busType":"NVMe","healthStatus":"Healthy",)"
            R"("sizeBytes":1000204886016,"temperatureC":-5,"wearPercent":0,"readErrors":18446744073709551615,)"
            R"("writeErrors":0,"powerOnHours":12345},)"
            R"({"friendlyName":"-","mediaType":"Unspecified","busType":"-","healthStatus":"Unknown","sizeBytes":0,)"
            R"("temperatureC":null,"wearPercent":null,"readErrors":null,"writeErrors":null,"powerOnHours":null}])");
}

TEST(AnswerBytes, RepairHistory) {
  repair::RepairHistoryEntry e{"sfc_scan-20240101_090000", "sfc_scan", "시스템 파일 검사", "2024-01-01 09:00:00",
                               true, "launched", "C:\\logs\\t.txt", "줄1\r\n줄2\t\u0001"};
  EXPECT_EQ(text_of(e),
            R"({"id":"sfc_scan-20240101_090000","actionId":"sfc_scan","title":"시스템 파일 검사",)"
            R"("timestamp":"2024-01-01 09:00:00","elevated":true,"status":"launched","logFile":"C:\\logs\\t.txt",)"
            R"("outputPreview":"줄1\r\n줄2\t\u0001"})");
  e.elevated = false;
  // Resetting the optional log path gives null, while clearing the preview string on the next line
  // gives "".
  e.log_file.reset();
  e.output_preview.clear();
  EXPECT_EQ(text_of(e),
            R"({"id":"sfc_scan-20240101_090000","actionId":"sfc_scan","title":"시스템 파일 검사",)"
            R"("timestamp":"2024-01-01 09:00:00","elevated":false,"status":"launched","logFile":null,)"
            R"("outputPreview":""})");
}

TEST(AnswerBytes, UpdateStatus) {
  // Progress is a double, so a third prints with the digits a double needs, 33.333333333333336,
  // where the float in the process rows stops at 33.333332.
  updater::UpdateStatus s{"downloading", "1.4.0", 9007199254740993ull, kU64Max, 100.0 / 3.0, "다운로드 중"};
  EXPECT_EQ(text_of(s),
            R"({"state":"downloading","version":"1.4.0","downloadedBytes":9007199254740993,)"
            R"("totalBytes":18446744073709551615,"progressPercent":33.333333333333336,"message":"다운로드 중"})");
  // The double field follows the float rule for NaN and becomes null.
  s.progress_percent = std::nan("");
  EXPECT_NE(text_of(s).find(R"("progressPercent":null,)"), std::string::npos);
  // Zero keeps its fraction too and is written 0.0, never a bare 0.
  s.progress_percent = 0.0;
  EXPECT_NE(text_of(s).find(R"("progressPercent":0.0,)"), std::string::npos);
}

TEST(AnswerBytes, TrayAndPageEvents) {
  platform::FakeShell shell;
  app::AppState state;
  app::App a(shell, &state);
  app::set_tray_recording_state(a, true);
  app::set_tray_recording_state(a, false);
  settings::AppSettings s = settings::default_app_settings();
  s.reports_dir = "C:\\r";
  app::emit_settings_changed(a, s);
  auto events = shell.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "blackbox-changed");
  EXPECT_EQ(events[0].payload, "true");
  EXPECT_EQ(events[1].payload, "false");
  EXPECT_EQ(events[2].event, "settings-changed");
  EXPECT_EQ(events[2].payload,
            R"({"autoStartWindows":false,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"on_boot",)"
            R"("scheduleTime":"09:00","scheduleWeekday":1,"taskLogCheck":true,"taskSafeClean":false,)"
            R"("taskSaveReport":true,"lastRunAt":null,"lastRunSummary":null,"lastReportPath":null,)"
            R"("reportsDir":"C:\\r","updateServerUrl":"https://updates.zov-avoduz.example/latest.json",)"
            R"("autoCheckUpdates":true})");
}

}  // namespace
}  // namespace zov
