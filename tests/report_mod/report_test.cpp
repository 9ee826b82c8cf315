// Both reports on fixed inputs: golden Markdown and HTML (every section, the
// limits), the request reader, file names and folders, the mended refusals.
// ZOV_UPDATE_GOLDEN=1 rewrites the golden files (review the diff).
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "report_mod/diagnostic_report.hpp"
#include "report_mod/repair_report.hpp"
#include "platform/durable_file.hpp"
#include "platform/env.hpp"
#include "platform/sysinfo.hpp"
#include "support/scratch.hpp"

namespace zov::report {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(ZOV_FIXTURES_DIR) / "reports";
// Passed as ready text, so the golden files depend on neither the clock nor the time zone.
constexpr std::string_view kGenerated = "2024-03-05 06:07:08";

// The variable counts as set whatever its value, even "0". The file is then written first and
// compared with itself, so such a run passes and proves nothing about the output. The ASSERT
// leaves just this helper; the calling test goes on to its next golden file.
void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path file = kGolden / name;
  if (std::getenv("ZOV_UPDATE_GOLDEN")) test::write_text(file, actual);
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(actual, test::read_text(file)) << name;
}

monitor::SystemOverview fixed_overview() {
  monitor::SystemOverview o;
  o.host_name = "DESKTOP-KIM";
  o.os_name = "Windows";
  o.os_version = "Windows 11 Pro";
  o.cpu_brand = "AMD Ryzen 7 5800X 8-Core Processor";
  o.cpu_cores = 16;
  o.total_memory_bytes = 34359738368;      // 32 GiB
  o.used_memory_bytes = 12884901888;       // 12 GiB
  o.available_memory_bytes = 21474836480;  // 20 GiB
  // For both drives the first number is the sum of the other two. D: is one byte short of 1 GiB,
  // so its size prints as 1024.0 MB and not as 1.00 GB.
  o.drives = {{"C:", "C:\\", "NTFS", 511101108224, 106300440576, 404800667648},
              {"D:", "D:\\", "exFAT", 1073741823, 0, 1073741823}};
  o.user_profile = "C:\\Users\\kim";
  return o;
}

logs::Incident incident(std::string timestamp, std::string bugcheck_hex, std::uint64_t power_button,
                        std::uint32_t sleeping, std::string label, std::optional<std::string> last_active) {
  logs::Incident i;
  i.timestamp = std::move(timestamp);
  i.bugcheck_hex = std::move(bugcheck_hex);
  i.power_button_timestamp = power_button;
  i.sleep_in_progress = sleeping;
  i.classification_label = std::move(label);
  i.last_active_event = std::move(last_active);
  return i;
}

// The total is taken as given and not added up here, so callers must pass hangs plus crashes
// themselves if the row is to be consistent.
logs::AppRanking ranking(std::string name, std::uint32_t hangs, std::uint32_t crashes, std::uint32_t total,
                         std::optional<std::string> module, std::string latest) {
  logs::AppRanking r;
  r.app_name = std::move(name);
  r.hang_count = hangs;
  r.crash_count = crashes;
  r.total_count = total;
  r.top_module = std::move(module);
  r.latest_timestamp = std::move(latest);
  return r;
}

logs::Recommendation recommendation(logs::Severity severity, std::string title, std::string cause,
                                    std::vector<std::string> steps, std::vector<std::string> commands) {
  logs::Recommendation r;
  r.severity = severity;
  r.title = std::move(title);
  r.cause_summary = std::move(cause);
  r.steps = std::move(steps);
  r.commands = std::move(commands);
  return r;
}

logs::TimelineEvent event(std::string timestamp, std::string channel, std::string summary) {
  logs::TimelineEvent e;
  e.timestamp = std::move(timestamp);
  e.channel = std::move(channel);
  e.summary = std::move(summary);
  return e;
}

// The lists are longer than the report prints: 7 incidents for 5 rows, 12 rankings for 10 and 30
// events for 20. SectionsKeepTheirNumbersAndLimits counts on these lengths, and the golden files
// on the texts, so a change here needs new golden files.
logs::LogAnalysis fixed_logs() {
  logs::LogAnalysis a;
  a.days = 7;
  a.bsod_count = 2;
  a.app_hang_count = 5;
  a.app_crash_count = 3;
  a.precursor_count = 1;
  a.minidumps.resize(4);
  auto& s = a.sudden_reboot;
  s.kp41_count = 7;
  s.silent_power_cut_count = 4;
  s.hidden_bsod_count = 2;
  s.auto_reboot_enabled = true;
  // Unset is a third state next to true and false, and this puts it into the golden output.
  s.fast_startup_enabled = std::nullopt;
  s.dump_creation_failures = 1;
  s.bad_block_events = 0;
  s.gpu_tdr_events = 3;
  s.verdict_title = "돌연사 의심";
  // Days fall from 07 to 01 while hours rise from 10 to 16, so the list is newest first. Bugcheck
  // and sleep flag alternate, which makes a swapped or skipped row visible.
  for (int i = 0; i < 7; ++i)
    s.incidents.push_back(incident(fmt::format("2024-03-0{} 1{}:00:00", 7 - i, i), i % 2 ? "0x0" : "0x9f",
                                   static_cast<std::uint64_t>(i * 1000), static_cast<std::uint32_t>(i % 2),
                                   "하드웨어 전원 차단",
                                   i < 5 ? std::optional<std::string>(fmt::format("Service Control Manager 7036 #{}", i))
                                         : std::nullopt));
  // The loop gives the first five incidents an event and the last two none. Clearing index 1 puts
  // an incident without an event among those first five.
  s.incidents[1].last_active_event.reset();
  // Hangs fall from 12 to 1 with one crash each, so totals fall from 13 to 2 and the list is
  // already in ranking order. Index 1 has no module.
  for (int i = 0; i < 12; ++i)
    a.app_rankings.push_back(ranking(fmt::format("app{:02}.exe", i), static_cast<std::uint32_t>(12 - i), 1,
                                     static_cast<std::uint32_t>(13 - i),
                                     i == 1 ? std::nullopt : std::optional<std::string>("ntdll.dll"),
                                     "2024-03-04 12:00:00"));
  // The three entries cover each severity, and steps and commands with two, none and one item. The
  // angle brackets and the ampersand in the causes must come out escaped in the HTML page.
  a.recommendations = {
      recommendation(logs::Severity::Critical, "블루스크린 반복", "드라이버 오류 <nvlddmkm.sys>",
                     {"드라이버 업데이트", "SFC 실행"}, {"sfc /scannow", "chkdsk C: /scan"}),
      recommendation(logs::Severity::Warning, "앱 충돌", "같은 모듈 & 반복", {}, {}),
      recommendation(logs::Severity::Info, "참고", "정보", {"한 가지"}, {"DISM /Online /Cleanup-Image /RestoreHealth"}),
  };
  // Hours run from 23 down to 00 and start again at 23 for i = 24, so the 30 events share one
  // date. The first summary holds quotes and markup, which DiagnosticOnTheDesktopInBothFormats
  // looks for raw in the preview and escaped in the page.
  for (int i = 0; i < 30; ++i)
    a.timeline.push_back(event(fmt::format("2024-03-04 {:02}:00:00", 23 - i % 24), i % 2 ? "Application" : "System",
                               i == 0 ? "\"quoted\" <tag> & 'apostrophe'" : fmt::format("이벤트 {}", i)));
  return a;
}

cleaner::CleanRule rule_row(std::string name, std::string safety, std::uint64_t bytes, std::string path) {
  cleaner::CleanRule r;
  r.name = std::move(name);
  r.safety = std::move(safety);
  r.reclaimable_bytes = bytes;
  r.resolved_path = std::move(path);
  return r;
}

std::vector<cleaner::CleanRule> fixed_rules() {
  return {rule_row("Windows 임시 파일", "safe", 1073741824, "C:\\Windows\\Temp"),
          rule_row("브라우저 캐시", "safe", 262144, "C:\\Users\\kim\\AppData\\Local\\Cache"),
          rule_row("다운로드 30일", "review", 0, "C:\\Users\\kim\\Downloads")};
}

// The caller picks the number of key lines; 0 leaves that list empty. Line i is stamped i seconds
// after 10:00:00 with a single digit for the last place of the minutes, so the times stay well
// formed up to 600 lines.
repair::SfcCbsSummary fixed_sfc(std::size_t key_lines) {
  repair::SfcCbsSummary s;
  s.found = true;
  s.session_start = "2024-03-01 10:00:05";
  s.session_end = "2024-03-01 10:05:00";
  s.status = "unrepairable";
  s.summary = "복구 불가 파일 1개 발견 (DISM 이미지 복구 후 SFC 재실행 권장)";
  s.repaired_files = {"C:\\Windows\\System32\\drivers\\etc\\hosts"};
  // The backtick in the name forces a code span with a longer delimiter.
  s.unrepairable_files = {"C:\\Windows\\System32\\a`b.dll"};
  s.verified_batches = 2;
  for (std::size_t i = 0; i < key_lines; ++i)
    s.key_sr_lines.push_back(fmt::format("2024-03-01 10:0{}:{:02}, Info CSI [SR] Repairing file C:\\f{}.dll", i / 60,
                                         i % 60, i));
  return s;
}

// Entry i carries minute 59 - i, so index 0 is the newest and n may go up to 60 before the minutes
// turn negative. Each third entry has failed.
std::vector<repair::RepairHistoryEntry> fixed_history(int n) {
  std::vector<repair::RepairHistoryEntry> list;
  for (int i = 0; i < n; ++i) {
    repair::RepairHistoryEntry e;
    e.id = fmt::format("flush_dns-20240305_06{:02}00", 59 - i);
    e.action_id = "flush_dns";
    e.title = "DNS 캐시 초기화";
    e.timestamp = fmt::format("2024-03-05 06:{:02}:00", 59 - i);
    e.status = i % 3 == 2 ? "failed" : "completed";
    // Index 1 has an empty preview and index 2 one that holds a code fence of its own; the others
    // are plain. A test needs at least three entries to meet both special cases.
    e.output_preview = i == 1 ? "" : i == 2 ? "출력\n```\n# 제목이 아님\n```" : fmt::format("결과 {}", i);
    list.push_back(e);
  }
  return list;
}

// Sets each optional block. A block left unset drops its section, as
// EveryFlagFalseIsTheTitleBlockAlone shows, so tests of single sections start from an empty
// DiagnosticFacts instead.
DiagnosticFacts all_facts() {
  DiagnosticFacts f;
  f.overview = fixed_overview();
  f.logs = fixed_logs();
  f.rules = fixed_rules();
  f.memtest = memtest::MemTestStatus{};
  f.sfc = fixed_sfc(3);
  f.history = fixed_history(7);
  return f;
}

TEST(DiagnosticReport, GoldenWithEverySection) {
  const std::string md = compose_diagnostic_markdown(kGenerated, all_facts());
  expect_golden("diagnostic_all.md", md);
  // The page is made from the same Markdown as the first golden file, so when both comparisons
  // fail, the Markdown is the place to look first.
  expect_golden("diagnostic_all.html", wrap_markdown_html(kDiagnosticTitle, kGenerated, md));
}

// Here the sections are present but their inner lists are empty: no drives, no incidents, no
// rankings, a rule of 0 bytes and an SFC summary that was not found. The 90 days and the finished
// RAM test also differ from the full report.
TEST(DiagnosticReport, GoldenWithoutOptionalBlocks) {
  DiagnosticFacts f;
  f.overview = fixed_overview();
  f.overview->drives.clear();
  f.logs = logs::LogAnalysis{};
  f.logs->days = 90;
  f.rules = std::vector<cleaner::CleanRule>{rule_row("빈 규칙", "safe", 0, "C:\\x")};
  memtest::MemTestStatus m;
  m.state = "completed";
  m.message = "테스트 완료";
  m.allocated_mb = 2048;
  m.threads = 4;
  m.current_pass = 3;
  m.total_passes = 3;
  m.progress_percent = 99.95;
  m.error_count = 12;
  f.memtest = m;
  repair::SfcCbsSummary missing;
  missing.status = "not_found";
  missing.summary = "CBS.log 파일을 찾을 수 없습니다.";
  f.sfc = missing;
  expect_golden("diagnostic_sparse.md", compose_diagnostic_markdown(kGenerated, f));
}

TEST(DiagnosticReport, EveryFlagFalseIsTheTitleBlockAlone) {
  EXPECT_EQ(compose_diagnostic_markdown(kGenerated, DiagnosticFacts{}),
            "# ZOV_AVODUZ 현장 PC 진단 리포트\n\n- **생성 시각**: 2024-03-05 06:07:08\n\n");
}

TEST(DiagnosticReport, SectionsKeepTheirNumbersAndLimits) {
  DiagnosticFacts f;
  // A default status counts as a result and prints as idle. With the first three sections absent,
  // RAM stays number 4 and SFC number 5: numbers belong to the section and are not counted up.
  f.memtest = memtest::MemTestStatus{};
  f.sfc = fixed_sfc(0);
  std::string md = compose_diagnostic_markdown(kGenerated, f);
  EXPECT_EQ(md.find("## 1."), std::string::npos);
  EXPECT_NE(md.find("## 4. 메모리(RAM) 테스트 결과\n- **상태**: idle (테스트 대기 중)\n- **할당 용량**: 0 MB (0 스레드)\n- "
                    "**진행**: Pass 0/0 (0.0%)\n- **오류 수**: 0건\n\n"),
            std::string::npos);
  EXPECT_NE(md.find("## 5."), std::string::npos);
  EXPECT_EQ(md.find("최근 복구 실행 이력"), std::string::npos);  // empty history: no list

  md = compose_diagnostic_markdown(kGenerated, all_facts());
  // The lambda looks at md by reference. The needles must not match in other sections: timeline
  // items start with a dash and 2024-03-04, history items are indented and dated 2024-03-05, and
  // the incident dates stand in table cells.
  auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = md.find(needle); at != std::string::npos; at = md.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("| 하드웨어 전원 차단 |"), 5u);  // 7 incidents
  EXPECT_EQ(count("| app"), 10u);                  // 12 rankings
  EXPECT_EQ(count("- `2024-03-04 "), 20u);         // 30 events
  EXPECT_EQ(count("- **["), 3u);                   // every recommendation
  EXPECT_EQ(count("  - `2024-03-05 06:"), 5u);     // 7 history entries
  EXPECT_NE(md.find("  - 명령어: `sfc /scannow` / `chkdsk C: /scan`\n"), std::string::npos);
}

TEST(ReportSize, Table) {
  // The unit is chosen from the bytes before rounding: 1073741823 is below 1 GiB, so it stays in
  // MB and rounds up to 1024.0. Ties go to the even digit in GB as well, so 1.125 gives 1.12 and
  // 1.375 gives 1.38. The last row is the largest 64-bit value.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0.0 MB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {262144, "0.2 MB"},               // 0.25: a tie goes to the even digit
      {786432, "0.8 MB"},               // 0.75
      {1207959552, "1.12 GB"},          // 1.125
      {1476395008, "1.38 GB"},          // 1.375
      {18446744073709551615ull, "17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_report_size(bytes), text) << bytes;
  EXPECT_EQ(one_decimal(99.95), "100.0");  // 99.95 as a double lies above the tie
  EXPECT_EQ(one_decimal(0.25), "0.2");
}

TEST(ReportPage, EscapingAndFormats) {
  // An ampersand is escaped even where it already begins an entity, so "&amp;" becomes
  // "&amp;amp;". Quotes stay as they are, which suits text between tags.
  EXPECT_EQ(html_escape("<a href=\"x\">&amp;'</a>"), "&lt;a href=\"x\"&gt;&amp;amp;'&lt;/a&gt;");
  // Letter case is ignored but nothing is trimmed: a space on either side makes the format
  // something other than HTML.
  for (std::string_view f : {"html", "HTML", "Html", "hTmL"}) EXPECT_TRUE(is_html_format(f)) << f;
  for (std::string_view f : {"htm", " html", "html ", "", "md", "markdown", "xhtml"}) EXPECT_FALSE(is_html_format(f)) << f;
  // The fence is one backtick longer than the longest run in the text and at least three long: a
  // run of 5 gives 6, while a run of 2 still gives 3.
  EXPECT_EQ(fence_for("plain"), "```");
  EXPECT_EQ(fence_for("a ``` b"), "````");
  EXPECT_EQ(fence_for("`````"), "``````");
  EXPECT_EQ(fence_for("``"), "```");
}

TEST(ReportRequestReader, RefusalsAndDefaults) {
  // Each text here must be valid JSON, so the errors compared below come from reading the record
  // and not from parsing.
  auto read = [](std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return rec::read<ReportRequest>(v.value());
  };
  // The object form accepts an unknown key, takes an absent includeRepairs as true and leaves an
  // absent outputPath unset.
  auto r = read(R"({"format":"md","includeOverview":true,"includeLogs":false,"includeCleaner":false,)"
                R"("includeMemtest":false,"logDays":7,"unknown":1})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->include_repairs);
  EXPECT_EQ(r->output_path, std::nullopt);
  EXPECT_EQ(r->log_days, 7u);

  // In the array form the position decides: format, outputPath, the five include flags with
  // repairs last, then logDays. The reader keeps 400 days as given; the limit is applied when the
  // report is built.
  r = read(R"(["html",null,true,true,true,true,false,400])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->include_repairs);
  EXPECT_EQ(r->log_days, 400u);

  struct Refusal {
    std::string json, message_part;
  };
  // An object names the first absent field in declaration order, so includeOverview is reported
  // before logDays. An absent includeRepairs is accepted, but an explicit null is not. 4294967296
  // is one more than a 32-bit unsigned number can hold.
  const Refusal refusals[] = {
      {R"({"includeOverview":true})", "missing field `format`"},
      {R"({"format":"md","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true})",
       "missing field `logDays`"},
      {R"({"format":"md","includeLogs":true})", "missing field `includeOverview`"},
      {R"(["md",null,true,true,true,true,true])", "invalid length 7, expected struct ReportRequest with 8 elements"},
      // Ending before includeRepairs, which has a default: logDays, at 7, is
      // the first field missing.
      {R"(["md",null,true,true,true,true])", "invalid length 7, expected struct ReportRequest with 8 elements"},
      {R"(["md",null,true,true,true])", "invalid length 5, expected struct ReportRequest with 8 elements"},
      {R"(["md"])", "invalid length 1, expected struct ReportRequest with 8 elements"},
      {R"(["md",null,true,true,true,true,true,1,2])", "invalid length 9, expected fewer elements in array"},
      {R"({"format":"md","format":"html"})", "duplicate field `format`"},
      {R"({"format":"md","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true,)"
       R"("includeRepairs":null,"logDays":1})",
       "invalid type: null"},
      {R"({"format":"md","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true,)"
       R"("logDays":4294967296})",
       "invalid value"},
      {R"("md")", "expected struct ReportRequest"},
  };
  for (const auto& c : refusals) {
    auto bad = read(c.json);
    ASSERT_FALSE(bad) << c.json;
    EXPECT_NE(bad.error().find(c.message_part), std::string::npos) << c.json << " -> " << bad.error();
  }
}

// Points USERPROFILE at a temporary folder with a Desktop, so default paths never lead to the real
// user's files. The sources return fixed data and note each call, which lets tests check what was
// gathered and in which order.
class ReportFiles : public ::testing::Test {
 protected:
  ReportFiles() { fs::create_directories(dir / "profile" / "Desktop"); }
  // The callbacks hold this and the clock is passed by address, so the returned sources must not
  // outlive the fixture.
  DiagnosticSources sources() {
    DiagnosticSources s;
    s.overview = [this] {
      calls.push_back("overview");
      return fixed_overview();
    };
    s.logs = [this](std::uint32_t days) {
      calls.push_back(fmt::format("logs {}", days));
      // The requested days are copied into the result, because the heading of the report prints
      // the days of the analysis and not those of the request.
      logs::LogAnalysis a = fixed_logs();
      a.days = days;
      return a;
    };
    s.rule_scan = [this] {
      calls.push_back("rules");
      return fixed_rules();
    };
    s.sfc = [this] {
      calls.push_back("sfc");
      return fixed_sfc(2);
    };
    s.clock = &clock;
    return s;
  }
  // Leaves include_repairs and output_path at their defaults: repairs are included and the report
  // goes to the default folder.
  ReportRequest request(std::string format) {
    ReportRequest r;
    r.format = std::move(format);
    r.include_overview = r.include_logs = r.include_cleaner = r.include_memtest = true;
    r.log_days = 7;
    return r;
  }

  // The order of the members matters. The folder must exist before the variable that names it, and
  // the clock before the two texts formatted from it. Destruction runs backwards, so the variable
  // is restored before the folder goes.
  test::TempDir dir;
  test::ScopedEnv profile{"USERPROFILE", (dir / "profile").string()};
  // The instant is 2024-03-05 06:07:08 in UTC. Reports print local time, so the expected texts are
  // formatted from the clock and not written out; fixed texts would fail in other time zones.
  timeutil::FixedClock clock{timeutil::from_unix_millis(1709618828000)};
  const std::string generated = timeutil::format_local(clock.now(), timeutil::kDateTime);
  const std::string stamp = timeutil::format_local(clock.now(), timeutil::kFileStamp);
  std::vector<std::string> calls;
};

TEST_F(ReportFiles, DiagnosticOnTheDesktopInBothFormats) {
  auto md = build_diagnostic_report(request("md"), memtest::MemTestStatus{}, fixed_history(2), sources());
  ASSERT_TRUE(md) << md.error();
  // RAM test status and history are passed in as values, so they leave no trace in calls. The
  // order is that of the sections.
  EXPECT_EQ(calls, (std::vector<std::string>{"overview", "logs 7", "rules", "sfc"}));
  const fs::path md_path = dir / "profile" / "Desktop" / ("ZOV_AVODUZ_Report_" + stamp + ".md");
  EXPECT_EQ(md->saved_path, md_path.string());
  EXPECT_EQ(md->format, "md");
  EXPECT_EQ(test::read_text(md_path), md->preview_markdown);
  EXPECT_TRUE(md->preview_markdown.starts_with("# ZOV_AVODUZ 현장 PC 진단 리포트\n\n- **생성 시각**: " + generated + "\n\n"));
  EXPECT_EQ(md->preview_markdown.find('\r'), std::string::npos);
  EXPECT_NE(md->preview_markdown.find("\"quoted\" <tag> & 'apostrophe'"), std::string::npos);  // raw in the preview

  auto html = build_diagnostic_report(request("HtMl"), memtest::MemTestStatus{}, fixed_history(2), sources());
  ASSERT_TRUE(html);
  EXPECT_EQ(html->format, "html");
  EXPECT_EQ(html->saved_path, (dir / "profile" / "Desktop" / ("ZOV_AVODUZ_Report_" + stamp + ".html")).string());
  // The preview stays Markdown for an HTML report too; just the saved file holds the page.
  EXPECT_EQ(html->preview_markdown, md->preview_markdown);
  const std::string page = test::read_text(html->saved_path);
  EXPECT_EQ(page, wrap_markdown_html(kDiagnosticTitle, generated, md->preview_markdown));
  EXPECT_NE(page.find("\"quoted\" &lt;tag&gt; &amp; 'apostrophe'"), std::string::npos);
  EXPECT_FALSE(page.starts_with("\xEF\xBB\xBF"));
}

TEST_F(ReportFiles, LogDaysAreClampedAndOnlyIncludedSectionsGathered) {
  ReportRequest r = request("md");
  r.include_overview = r.include_cleaner = r.include_repairs = false;
  r.include_memtest = false;
  // 0 is raised to 1 and 400 lowered to 90 before the log source is called, so both the call list
  // and the headings show the limited values.
  r.log_days = 0;
  auto one = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
  ASSERT_TRUE(one);
  r.log_days = 400;
  auto ninety = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
  ASSERT_TRUE(ninety);
  EXPECT_EQ(calls, (std::vector<std::string>{"logs 1", "logs 90"}));
  EXPECT_NE(one->preview_markdown.find("(최근 1일)"), std::string::npos);
  EXPECT_NE(ninety->preview_markdown.find("(최근 90일)"), std::string::npos);
}

TEST_F(ReportFiles, ExplicitPathsMustBeAbsolute) {
  ReportRequest r = request("html");
  const fs::path target = dir / "nested" / "deeper" / "report.md";
  // The two parent folders do not exist yet and are made by the export. The requested format
  // decides the content, and the given file name is kept even where its extension differs.
  r.output_path = target.string();
  auto saved = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->saved_path, target.string());
  EXPECT_EQ(saved->format, "html");
  EXPECT_TRUE(test::read_text(target).starts_with("<!doctype html>\n"));  // the page under the .md name

  // The third path has a space before an absolute path, which makes it relative. The path is not
  // trimmed, and the message repeats it as given.
  for (const std::string& bad : std::vector<std::string>{"report.md", "./x/report.md", " " + target.string()}) {
    r.output_path = bad;
    calls.clear();
    auto refused = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "리포트 저장 경로는 절대 경로여야 합니다: " + bad);
    EXPECT_TRUE(calls.empty());  // refused before anything is gathered
  }
  // A relative path must not have been resolved against the working directory either.
  EXPECT_FALSE(fs::exists(fs::current_path() / "report.md"));

  // A folder that cannot be made: the sentence with the path.
  test::write_text(dir / "file", "x");
  r.output_path = (dir / "file" / "report.md").string();
  auto failed = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("리포트 저장 실패 (" + (dir / "file" / "report.md").string() + "): "))
      << failed.error();
}

TEST_F(ReportFiles, AnEmptyOrBlankPathMeansTheDesktop) {
  const fs::path desktop = dir / "profile" / "Desktop" / ("ZOV_AVODUZ_Report_" + stamp + ".md");
  // The last entry is the ideographic space, three bytes in UTF-8, so a check for ASCII blanks
  // alone would take it for a relative path and refuse it.
  for (const std::string& blank : std::vector<std::string>{"", "   ", "\t\n", "\u3000"}) {
    ReportRequest r = request("md");
    r.output_path = blank;
    // Each round would write the same name, so the old file goes first; otherwise the check for
    // existence could pass on a leftover.
    fs::remove(desktop);
    auto saved = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
    ASSERT_TRUE(saved) << "[" << blank << "] " << saved.error();
    EXPECT_EQ(saved->saved_path, desktop.string());
    EXPECT_TRUE(fs::exists(desktop));
  }
}

TEST_F(ReportFiles, APathWithANulIsRefusedBeforeAnythingIsWritten) {
  ReportRequest r = request("md");
  // The length is needed: without it the string would end at the leading NUL and nothing would be
  // appended. It counts the NUL and the seven characters of "tail.md".
  r.output_path = (dir / "nul").string() + std::string("\0tail.md", 8);
  auto refused = build_diagnostic_report(r, memtest::MemTestStatus{}, {}, sources());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kOutputPathNulText);
  EXPECT_TRUE(calls.empty());
  // This is the name a system call would see, since it stops at the NUL.
  EXPECT_FALSE(fs::exists(dir / "nul"));
  // Listing the whole folder also catches temporary files under names the test does not know. Each
  // level holds a single entry, so the order of the walk is fixed.
  std::vector<fs::path> left;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) left.push_back(e.path());
  const std::vector<fs::path> only_the_profile = {dir / "profile", dir / "profile" / "Desktop"};
  EXPECT_EQ(left, only_the_profile);
}

TEST_F(ReportFiles, AnEmptyProfileVariableIsTakenAsUnset) {
  // Hides the fixture's profile until the end of this test. Taken literally, an empty profile
  // would give a relative path and put the report into the working directory.
  test::ScopedEnv empty{"USERPROFILE", ""};
  test::ScopedEnv drive{"ZOV_SYSTEM_DRIVE", (dir / "c").string()};
  fs::create_directories(dir / "c" / "Users" / "Public");
  auto saved = build_diagnostic_report(request("md"), memtest::MemTestStatus{}, {}, sources());
  ASSERT_TRUE(saved) << saved.error();
  // Must come after the drive variable is set, since the expected folder lies under the temporary
  // drive.
  const fs::path public_profile = platform::map_windows_path("C:\\Users\\Public");
  EXPECT_TRUE(fs::path(saved->saved_path).is_absolute()) << saved->saved_path;
  EXPECT_EQ(fs::path(saved->saved_path).filename(), "ZOV_AVODUZ_Report_" + stamp + ".md");
  EXPECT_TRUE(fs::path(saved->saved_path).parent_path() == public_profile ||
              fs::path(saved->saved_path).parent_path() == public_profile / "Desktop")
      << saved->saved_path;
  EXPECT_FALSE(fs::exists(fs::current_path() / ("ZOV_AVODUZ_Report_" + stamp + ".md")));
}

// A file goes when its name is that of a report temporary and its process has ended. Either
// condition alone is not enough, as the temporaries of the running process and of notes.txt show.
TEST_F(ReportFiles, TemporariesOfAKilledExportGoAtTheNextStart) {
  constexpr std::uint32_t kEnded = 2147483646;  // no process has this id
  const fs::path desktop = dir / "profile" / "Desktop";
  const fs::path profile = dir / "profile";
  const fs::path scheduled = dir / "local" / "scheduled_reports";
  fs::create_directories(scheduled);
  struct Left {
    fs::path folder;
    std::string name;
    bool stale;
  };
  const std::vector<Left> files = {
      {desktop, platform::durable_temporary_name("ZOV_AVODUZ_Report_20240305_060708.html", kEnded, 0), true},
      {desktop, platform::durable_temporary_name("ZOV_AVODUZ_RepairReport_20240305_060708.md", kEnded, 3), true},
      {profile, platform::durable_temporary_name("ZOV_AVODUZ_Report_20240305_060708.md", kEnded, 1), true},
      {scheduled, platform::durable_temporary_name("ZOV_AVODUZ_Auto_20240305_060708.html", kEnded, 2), true},
      // A save going on in this process, another program's temporary, a report.
      {desktop, platform::durable_temporary_name("ZOV_AVODUZ_Report_20240305_060709.md", platform::current_pid(), 0),
       false},
      {desktop, platform::durable_temporary_name("notes.txt", kEnded, 0), false},
      {desktop, "ZOV_AVODUZ_Report_20240305_060708.html", false},
  };
  for (const auto& f : files) test::write_text(f.folder / f.name, "x");
  // Two on the desktop, one in the profile and one in the scheduled folder. The first two places
  // come from USERPROFILE; just the scheduled folder is passed in.
  EXPECT_EQ(remove_stale_report_temporaries(scheduled), 4u);
  for (const auto& f : files) EXPECT_EQ(fs::exists(f.folder / f.name), !f.stale) << f.name;
}

TEST_F(ReportFiles, WithoutDesktopTheProfileFolder) {
  // Works because the folder is still empty; remove does not delete a folder with content.
  fs::remove(dir / "profile" / "Desktop");
  auto md = build_diagnostic_report(request("md"), memtest::MemTestStatus{}, {}, sources());
  ASSERT_TRUE(md);
  EXPECT_EQ(md->saved_path, (dir / "profile" / ("ZOV_AVODUZ_Report_" + stamp + ".md")).string());
}

TEST(DiagnosticReport, PrintsTheAnalysisAndRamTestRecordsAsTheyAre) {
  logs::LogAnalysis a;
  a.days = 7;
  a.bsod_count = 1;
  a.app_hang_count = 2;
  a.app_crash_count = 3;
  a.precursor_count = 4;
  a.minidumps.resize(5);
  a.sudden_reboot.kp41_count = 6;
  a.sudden_reboot.auto_reboot_enabled = false;
  a.sudden_reboot.verdict_title = "판정";
  logs::Incident inc;
  inc.timestamp = "2024-03-01 10:00:00";
  inc.bugcheck_hex = "0x9f";
  inc.power_button_timestamp = 77;
  inc.sleep_in_progress = 1;
  inc.classification_label = "숨겨진 BSOD";
  a.sudden_reboot.incidents = {inc};
  logs::AppRanking app;
  app.app_name = "a.exe";
  app.hang_count = 1;
  app.total_count = 1;
  app.latest_timestamp = "t";
  a.app_rankings = {app};
  logs::Recommendation rec;
  rec.severity = logs::Severity::Critical;
  rec.title = "제목";
  rec.cause_summary = "원인";
  rec.steps = {"하나"};
  rec.commands = {"sfc /scannow"};
  a.recommendations = {rec};
  logs::TimelineEvent ev;
  ev.timestamp = "2024-03-01 10:00:00";
  ev.channel = "System";
  ev.summary = "요약";
  a.timeline = {ev};

  DiagnosticFacts facts;
  facts.logs = a;
  const std::string md = compose_diagnostic_markdown(kGenerated, facts);
  EXPECT_NE(md.find("- **[CRITICAL]** 제목\n  - 원인: 원인\n  - 조치 1: 하나\n  - 명령어: `sfc /scannow`\n"), std::string::npos);
  // Power button and sleep values are printed as plain numbers, and an unset last event as a dash.
  EXPECT_NE(md.find("| 2024-03-01 10:00:00 | 0x9f | 77 | 1 | 숨겨진 BSOD | - |\n"), std::string::npos);

  memtest::MemTestStatus s;
  s.state = "running";
  s.message = "진행 중";
  s.allocated_mb = 1024;
  s.threads = 2;
  s.current_pass = 1;
  s.total_passes = 3;
  s.progress_percent = 33.35;
  s.error_count = 4;
  // Starts again from empty facts, so the log section is not composed a second time. The 33.35
  // percent set above prints as 33.4.
  facts = DiagnosticFacts{};
  facts.memtest = s;
  EXPECT_NE(compose_diagnostic_markdown(kGenerated, facts)
                .find("- **상태**: running (진행 중)\n- **할당 용량**: 1024 MB (2 스레드)\n- **진행**: Pass 1/3 (33.4%)\n"
                      "- **오류 수**: 4건\n"),
            std::string::npos);
  facts.memtest = memtest::MemTestStatus{};
  EXPECT_NE(compose_diagnostic_markdown(kGenerated, facts).find("- **상태**: idle (테스트 대기 중)\n"), std::string::npos);
}

TEST(RepairReport, GoldenFoundAndNotFound) {
  // 60 key lines run from 10:00:00 to 10:00:59 and 12 entries fill the history, both longer than
  // in the diagnostic tests. How much of them is shown is fixed by the golden file.
  const std::string md = compose_repair_markdown(kGenerated, fixed_overview(), fixed_sfc(60), fixed_history(12));
  expect_golden("repair_found.md", md);
  expect_golden("repair_found.html", wrap_markdown_html(kRepairReportTitle, kGenerated, md));

  repair::SfcCbsSummary missing;
  missing.status = "not_found";
  missing.summary = "CBS.log 파일을 찾을 수 없습니다.";
  // A log that was not found leaves just its status line in section 1, and an empty history drops
  // section 2 with its heading.
  EXPECT_EQ(compose_repair_markdown(kGenerated, fixed_overview(), missing, {}),
            "# ZOV_AVODUZ 시스템 복구 처리 결과 리포트\n\n- **생성 시각**: 2024-03-05 06:07:08\n- **대상 PC**: "
            "DESKTOP-KIM (Windows 11 Pro)\n\n## 1. SFC (`sfc /scannow` / CBS.log) 검사 및 복구 결과\n- 상태: CBS.log "
            "파일을 찾을 수 없습니다.\n\n");

  // Found but without a session: the section keeps its full form, and the empty start and end
  // times print as dashes.
  repair::SfcCbsSummary none;
  none.found = true;
  none.status = "clean";
  none.summary = "최근 CBS.log에 SFC([SR]) 검사 기록이 없습니다.";
  const std::string empty = compose_repair_markdown(kGenerated, fixed_overview(), none, {});
  EXPECT_TRUE(empty.ends_with("- **검사 시간**: - ~ -\n- **검증 배치 수**: 0회\n- **원본 로그**: "
                              "`C:\\Windows\\Logs\\CBS\\CBS.log`\n\n"))
      << empty;
}

// Outside text in a table cell or a code span keeps its place: a "|" or a
// line break never opens a column or a row, a backtick never ends the span.
TEST(DiagnosticReport, OutsideTextStaysInItsCellAndItsCodeSpan) {
  // The name has a bar and a line break, the path a backtick and a bar. In the expected row the
  // bar is escaped inside the code span too, because a table splits its cells before it looks at
  // code spans.
  cleaner::CleanRule rule;
  rule.name = "캐시 | 임시\n파일";
  rule.safety = "safe";
  rule.reclaimable_bytes = 1048576;
  rule.resolved_path = "C:\\Temp\\a`b|c";
  DiagnosticFacts facts;
  facts.rules = std::vector<cleaner::CleanRule>{rule};
  repair::SfcCbsSummary sfc;
  sfc.found = true;
  sfc.summary = "s";
  // The first name has runs of two backticks and so needs a delimiter of three. The second begins
  // with a backtick and needs a space inside the delimiters, or the two would run together.
  sfc.repaired_files = {"C:\\Windows\\``x``.dll", "`start"};
  facts.sfc = sfc;
  const std::string md = compose_diagnostic_markdown(kGenerated, facts);
  EXPECT_NE(md.find("| 캐시 \\| 임시<br>파일 | safe | 1.0 MB | ``C:\\Temp\\a`b\\|c`` |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("  - ```C:\\Windows\\``x``.dll```\n"), std::string::npos) << md;
  EXPECT_NE(md.find("  - `` `start ``\n"), std::string::npos) << md;

  // Every table row has its five columns and no more.
  std::size_t rows = 0;
  std::string_view rest = md;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    if (line.starts_with("| ")) {
      ++rows;
      std::size_t bars = 0;
      // A bar after a backslash belongs to the text and is not counted. The test for i == 0 keeps
      // the look back inside the line. Four cells have five such bars around them.
      for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) ++bars;
      EXPECT_EQ(bars, 5u) << line;
    }
    // A last line without a line break ends the loop here. npos + 1 wraps to 0, so going on would
    // remove nothing and repeat the same line forever.
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  EXPECT_EQ(rows, 2u);  // the heading and the one rule
}

TEST(ReportMarkdown, CodeSpansAndTableCells) {
  struct Case {
    std::string text, span, cell;
  };
  // A span gets a space on each side when the text touches a delimiter with a backtick or has
  // spaces at both ends, since Markdown strips one space from each side. CR LF counts as one
  // break. code_span leaves a bar alone; escaping it is the table's business.
  const Case cases[] = {
      {"plain", "`plain`", "plain"},
      {"a`b", "``a`b``", "a`b"},
      {"``x", "``` ``x ```", "``x"},
      {"x`", "`` x` ``", "x`"},
      {" both ", "`  both  `", " both "},
      {"line\nbreak\r\nand\rmore", "`line break and more`", "line<br>break<br>and<br>more"},
      {"a|b", "`a|b`", "a\\|b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_span(c.text), c.span) << c.text;
    EXPECT_EQ(table_cell(c.text), c.cell) << c.text;
  }
}

TEST(RepairReport, APreviewWithAFenceStaysInsideItsBlock) {
  auto history = fixed_history(3);
  // Four backticks ask for a fence of five. The entry at index 2 still has its run of three and
  // gets four, so the fence is chosen for each preview and not once per report.
  history[0].output_preview = "````\n## 2. 가짜 제목\n````";
  const std::string md = compose_repair_markdown(kGenerated, fixed_overview(), fixed_sfc(0), history);
  EXPECT_NE(md.find("`````text\n````\n## 2. 가짜 제목\n````\n`````\n"), std::string::npos) << md;
  EXPECT_NE(md.find("````text\n출력\n```\n# 제목이 아님\n```\n````\n"), std::string::npos) << md;
}

// Unlike ReportFiles, this fixture names a profile folder but does not create it, because the
// first export has to fail. The history starts empty and is handed to build_repair_report itself
// instead of as a ready list.
class RepairReportFiles : public ::testing::Test {
 protected:
  RepairReportSources sources() {
    RepairReportSources s;
    s.overview = fixed_overview;
    s.sfc = [] { return fixed_sfc(2); };
    s.clock = &clock;
    return s;
  }
  test::TempDir dir;
  test::ScopedEnv profile{"USERPROFILE", (dir / "profile").string()};
  timeutil::FixedClock clock{timeutil::from_unix_millis(1709618828000)};
  const std::string stamp = timeutil::format_local(clock.now(), timeutil::kFileStamp);
  repair::RepairHistory history;
};

// The steps build on each other: first no profile, then a profile without Desktop, then both.
// Creating the folders earlier would take away the failure and the fallback to the profile folder.
TEST_F(RepairReportFiles, NamesFoldersAndFailures) {
  // No profile folder: nothing is created and the write fails without the path.
  auto failed = build_repair_report(history, "md", sources());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("복구 리포트 저장 실패: ")) << failed.error();
  EXPECT_FALSE(fs::exists(dir / "profile"));

  fs::create_directories(dir / "profile");
  repair::record_history_entry(history, fixed_history(1)[0]);
  // The leading space makes this a format other than HTML, and such a format gives Markdown and no
  // error.
  auto md = build_repair_report(history, " html", sources());
  ASSERT_TRUE(md) << md.error();
  EXPECT_EQ(md->format, "md");
  EXPECT_EQ(md->saved_path, (dir / "profile" / ("ZOV_AVODUZ_RepairReport_" + stamp + ".md")).string());
  EXPECT_EQ(test::read_text(md->saved_path), md->preview_markdown);
  EXPECT_NE(md->preview_markdown.find("## 2. ZOV_AVODUZ 복구 실행 이력\n- `2024-03-05 06:59:00` **DNS 캐시 초기화** "
                                      "(completed)\n```text\n결과 0\n```\n"),
            std::string::npos);

  fs::create_directories(dir / "profile" / "Desktop");
  auto html = build_repair_report(history, "HTML", sources());
  ASSERT_TRUE(html);
  EXPECT_EQ(html->format, "html");
  EXPECT_EQ(html->saved_path, (dir / "profile" / "Desktop" / ("ZOV_AVODUZ_RepairReport_" + stamp + ".html")).string());
  // Clock and history have not changed since the Markdown export, so both previews must agree;
  // just folder, extension and file content differ.
  EXPECT_EQ(html->preview_markdown, md->preview_markdown);
  EXPECT_EQ(test::read_text(html->saved_path),
            wrap_markdown_html(kRepairReportTitle, timeutil::format_local(clock.now(), timeutil::kDateTime),
                               md->preview_markdown));
}

}  // namespace
}  // namespace zov::report
