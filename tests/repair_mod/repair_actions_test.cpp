// The repair actions against injected facilities: the catalogue, the history
// entries, the elevated parameters decoded back, the network report.
#include "repair_mod/repair_actions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/constants.hpp"
#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/net_probe.hpp"
#include "support/fake_launcher.hpp"
#include "support/scratch.hpp"

namespace zov::repair {
namespace {

using namespace std::chrono_literals;

// Base64 back to bytes, then UTF-16LE back to UTF-8: what PowerShell does
// with -EncodedCommand.
std::string decode_encoded_command(std::string_view b64) {
  // Gives the six-bit value of a base64 character, or -1 outside the alphabet. Letters take 0 to
  // 51, digits 52 to 61, then plus and slash.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  unsigned acc = 0;
  int bits = 0;
  for (char c : b64) {
    // Padding ends the data. For "YQA=" three characters give 18 bits: the bytes 0x61 and 0x00
    // come out, and the two bits left over are dropped.
    if (c == '=') break;
    const int v = value(c);
    // ADD_FAILURE records the failure without returning, which a helper with a return value needs;
    // the ASSERT macros require a void function.
    if (v < 0) ADD_FAILURE() << "not base64: " << c;
    // Old bits are never cleared from the accumulator. They shift out at the top, which is well
    // defined for an unsigned value, and the mask below picks out the wanted byte.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // At most one byte is ready per character, because the count of waiting bits runs through 6,
    // 12, 10 and 8 and returns to 0 after four characters.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::u16string units;
  // Low byte first: 00 AC becomes U+AC00. The casts to unsigned char stop a byte such as 0xAC from
  // being sign-extended into the upper half, and the i + 1 bound leaves out an odd last byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return text::utf16_to_utf8(units);
}

// Empty pieces are kept, so n line feeds give n + 1 lines and a trailing line feed adds an empty
// one. The exact line counts in the tests therefore also prove that reports do not end in a line
// feed.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto lf = s.find('\n', start);
    out.push_back(s.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) return out;
    start = lf + 1;
  }
}

// Answers a query with whatever the test has put in `answer`, rows or an error, and keeps the
// query text for comparison. The first argument is not looked at.
class FakeWmi final : public platform::WmiClient {
 public:
  // Starts as a successful query with no rows, which the network report treats as no gateway
  // found.
  std::variant<std::vector<platform::WmiRow>, platform::WmiError> answer = std::vector<platform::WmiRow>{};
  std::string seen_wql;
  std::variant<std::vector<platform::WmiRow>, platform::WmiError> query(std::string_view,
                                                                        std::string_view wql) override {
    // Copied into a string, since the view need not outlive the call.
    seen_wql = wql;
    return answer;
  }
};

// Every facility replaced: nothing here reaches the system, the network or
// another program.
class RepairActions : public ::testing::Test {
 protected:
  // The launcher and WMI hooks are global, while the rest is replaced inside env. The lambdas
  // capture this, so a test steers them by changing the fixture's fields, even after SetUp.
  void SetUp() override {
    platform::set_process_launcher_for_tests(&launcher);
    platform::set_wmi_client_for_tests(&wmi);
    env.clock = &clock;
    env.shell_execute = [this](const std::string& verb, const std::string& file, const std::string& params) -> Status {
      // The call is recorded before the failure is looked at, so a refused start leaves a trace as
      // well.
      shell_calls.push_back({verb, file, params});
      if (shell_failure) return fail(*shell_failure);
      return ok_status();
    };
    env.kill_by_name = [this](std::string_view name) {
      killed_names.emplace_back(name);
      return kill_count;
    };
    env.empty_recycle_bin = [this] { return recycle_hr; };
    env.resolve = [this](const std::string& host, std::uint16_t port) -> Result<std::vector<std::string>> {
      resolved.push_back(host + ":" + std::to_string(port));
      if (resolve_failure) return fail(*resolve_failure);
      return resolve_answer;
    };
    env.connect = [this](const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout) -> Status {
      connects.push_back(address + ":" + std::to_string(port));
      // Checked inside the fake, so a connect with any other time limit fails the test that made
      // it.
      EXPECT_EQ(timeout, 2000ms);
      // Targets are accepted unless listed in `refused` under "address:port", where the mapped
      // text becomes the error.
      if (auto it = refused.find(address + ":" + std::to_string(port)); it != refused.end()) return fail(it->second);
      return ok_status();
    };
    // Two resolvers, then the web host and its port. Both resolvers share an address, so their
    // ports tell them apart in `connects` and `refused`.
    env.net_targets = {{"127.0.0.1", 5301}, {"127.0.0.1", 5302}, "localhost", 5443};
    env.explorer_restart_wait = 0ms;
  }
  // Clears the global hooks while the fakes still exist; the fixture's members are destroyed only
  // after this.
  void TearDown() override {
    platform::set_process_launcher_for_tests(nullptr);
    platform::set_wmi_client_for_tests(nullptr);
  }

  // An action that fails still comes back as a value with success false, so an error here means
  // the id was not accepted. The default result lets the test go on and report its other
  // expectations.
  ActionResult run(std::string_view id) {
    auto r = execute_repair_action(history, id, env);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? r.value() : ActionResult{};
  }

  struct ShellCall {
    std::string verb, file, params;
  };
  test::TempDir dir;
  test::ScopedEnv local{"LOCALAPPDATA", (dir / "Local").string()};
  // Must stay above the two strings below, which are initialised from it. It stands still, so the
  // expected stamps match those made during a run.
  timeutil::FixedClock clock{timeutil::from_unix_millis(1709618828000)};
  // Formatted in local time rather than written out, so the expectation holds in whatever time
  // zone the tests run.
  const std::string timestamp = timeutil::format_local(clock.now(), timeutil::kDateTime);
  const std::string stamp = timeutil::format_local(clock.now(), timeutil::kFileStamp);
  test::FakeLauncher launcher;
  FakeWmi wmi;
  RepairEnv env;
  RepairHistory history;
  std::vector<ShellCall> shell_calls;
  // While empty, the elevated start is granted; a text here becomes the error of the refused
  // start.
  std::optional<std::string> shell_failure;
  std::vector<std::string> killed_names;
  std::uint32_t kill_count = 0;
  std::uint32_t recycle_hr = 0;
  std::vector<std::string> resolved;
  std::optional<std::string> resolve_failure;
  std::vector<std::string> resolve_answer;
  std::vector<std::string> connects;
  // Keyed by "address:port", with the error text as the value.
  std::map<std::string, std::string> refused;
};

TEST_F(RepairActions, CatalogueIdsAndTitles) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"flush_dns", "DNS 캐시 초기화"},
      {"net_diag", "네트워크 게이트웨이 \xC2\xB7 DNS \xC2\xB7 지연 진단"},
      {"restart_explorer", "Windows 탐색기 \xC2\xB7 작업표시줄 재시작"},
      {"empty_recycle_bin", "Windows 휴지통 비우기"},
      {"sfc_scan", "시스템 파일 무결성 복구 (sfc /scannow)"},
      {"chkdsk_scan", "C: 드라이브 무결성 검사 (chkdsk C: /scan)"},
      {"dism_restore", "Windows 이미지 손상 복구 (DISM)"},
      {"reset_network", "네트워크 소켓 \xC2\xB7 IP 스택 초기화"},
      {"disable_auto_reboot", "BSOD 자동 재부팅 끄기 (AutoReboot=0)"},
      {"disable_fast_startup", "Windows 빠른 시작 끄기 (HiberbootEnabled=0)"},
  };
  ASSERT_EQ(repair_catalogue().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(repair_catalogue()[i].id, expected[i].first);
    EXPECT_EQ(repair_catalogue()[i].title, expected[i].second);
    // The position decides: the first four actions run in-process and the six from sfc_scan on
    // need elevation.
    EXPECT_EQ(repair_catalogue()[i].elevated, i >= 4);
  }
}

TEST_F(RepairActions, UnknownIdsFailAndRecordNothing) {
  // Ids are compared exactly. Another letter case, a space or line feed at either end, and the
  // empty id are all refused, not trimmed or corrected.
  for (std::string id : {"Flush_DNS", "flush_dns ", "", " net_diag", "sfc_scan\n", "winget:x"}) {
    auto r = execute_repair_action(history, id, env);
    ASSERT_FALSE(r) << id;
    // The message repeats the id unchanged, stray space or line feed included.
    EXPECT_EQ(r.error(), "지원하지 않는 복구 작업입니다: " + id);
  }
  EXPECT_TRUE(get_repair_history(history).empty());
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_TRUE(shell_calls.empty());
}

struct ElevatedCase {
  std::string id;
  std::string script;
};

// The scripts exactly as the console must receive them.
const std::vector<ElevatedCase>& elevated_cases() {
  // Built on first use and kept for the whole run, so the returned reference stays valid for both
  // tests that loop over it.
  static const std::vector<ElevatedCase> cases = {
      {"sfc_scan", "Write-Host '=== ZOV_AVODUZ: sfc /scannow 실행 중 ===' -ForegroundColor Cyan; sfc /scannow"},
      {"chkdsk_scan", "Write-Host '=== ZOV_AVODUZ: chkdsk C: /scan 실행 중 ===' -ForegroundColor Cyan; chkdsk C: /scan"},
      {"dism_restore",
       "Write-Host '=== ZOV_AVODUZ: DISM RestoreHealth 실행 중 ===' -ForegroundColor Cyan; DISM /Online "
       "/Cleanup-Image /RestoreHealth"},
      {"reset_network",
       "Write-Host '=== ZOV_AVODUZ: 네트워크 스택 초기화 ===' -ForegroundColor Cyan; netsh winsock reset; netsh int ip "
       "reset; ipconfig /flushdns; Write-Host '완료! 필요 시 PC를 재부팅하세요.' -ForegroundColor Green"},
      {"disable_auto_reboot",
       "Write-Host '=== ZOV_AVODUZ: BSOD 자동 재부팅 비활성화 ===' -ForegroundColor Cyan; reg add "
       "\"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl\" /v AutoReboot /t REG_DWORD /d 0 /f; Write-Host "
       "'완료! 이제 블루스크린 발생 시 정지 코드가 화면에 유지됩니다.' -ForegroundColor Green"},
      {"disable_fast_startup",
       "Write-Host '=== ZOV_AVODUZ: Windows 빠른 시작 비활성화 ===' -ForegroundColor Cyan; reg add "
       "\"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power\" /v HiberbootEnabled /t REG_DWORD /d 0 "
       "/f; Write-Host '완료! 커널 절전/종료 복귀 꼬임을 차단했습니다.' -ForegroundColor Green"},
  };
  return cases;
}

TEST_F(RepairActions, ElevatedScriptsReachPowerShellIntact) {
  // A profile folder with an apostrophe and a Hangul user name.
  const std::string_view user = "김철수's PC";
  // The name goes through a u8string, so its bytes are read as UTF-8 whatever the narrow encoding
  // of the platform.
  const auto local_dir =
      dir / "Users" / std::filesystem::path(std::u8string(user.begin(), user.end())) / "AppData" / "Local";
  // Overrides the fixture's LOCALAPPDATA for this test. It is destroyed at the end of the body,
  // before the fixture's own, so the values are restored in the right order.
  test::ScopedEnv quoted{"LOCALAPPDATA", platform::path_to_text(local_dir)};
  const std::string logs = platform::path_to_text(local_dir / "ZOV_AVODUZ" / "repair_logs");
  // Takes the separator from the platform: the second character of a joined "a" and "b" is a slash
  // or a backslash.
  const std::string sep = platform::path_to_text(std::filesystem::path("a") / "b").substr(1, 1);

  for (const auto& c : elevated_cases()) {
    SCOPED_TRACE(c.id);
    // Cleared in each round, so the count of one below belongs to this action alone.
    shell_calls.clear();
    const ActionResult r = run(c.id);
    ASSERT_EQ(shell_calls.size(), 1u);
    EXPECT_EQ(shell_calls[0].verb, "runas");
    EXPECT_EQ(shell_calls[0].file, "powershell.exe");
    const std::string prefix = "-NoExit -EncodedCommand ";
    ASSERT_EQ(shell_calls[0].params.substr(0, prefix.size()), prefix);
    const std::string b64 = shell_calls[0].params.substr(prefix.size());
    // The encoded text has no blank or quote in it, so it stays one argument and nothing on the
    // way to PowerShell can split or unquote it.
    EXPECT_EQ(b64.find_first_of(" \"'`"), std::string::npos);

    const std::string log_path = logs + sep + "repair_" + c.id + "_" + stamp + ".log";
    std::string quoted_path = log_path;
    // Doubles just the apostrophe of the user name: 김철수's PC becomes 김철수''s PC, which PowerShell
    // reads back as a single one.
    quoted_path.replace(quoted_path.find("'s PC"), 1, "''");
    // The script must sit between the start of the transcript and the completion line, with
    // Stop-Transcript last, so that the completion line is still recorded.
    EXPECT_EQ(decode_encoded_command(b64),
              "Start-Transcript -Path '" + quoted_path + "' -Force | Out-Null; " + c.script +
                  "; Write-Host '=== ZOV_AVODUZ: 작업 완료 ===' -ForegroundColor Cyan; Stop-Transcript | Out-Null");

    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.launched_elevated);
    // The console is still at work at this point, so 0 speaks for the launch and not for the
    // outcome of the repair.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stderr_text, "");
    const auto lines = split_lines(r.stdout_text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "관리자 권한 콘솔에서 '" + std::string(find_repair_action(c.id)->title) + "' 명령을 실행했습니다.");
    EXPECT_EQ(lines[1],
              "UAC 승인 후 완료되면 아래 'CBS.log 결과 새로고침' 또는 '실행 이력'에서 결과를 확인하고 리포트로 저장할 수 "
              "있습니다.");
    // The message and the history carry the plain path; the doubled apostrophe belongs only inside
    // the PowerShell string.
    EXPECT_EQ(lines[2], "트랜스크립트 경로: " + log_path);

    const auto entry = get_repair_history(history).front();
    EXPECT_EQ(entry.id, c.id + "-" + stamp);
    EXPECT_EQ(entry.timestamp, timestamp);
    EXPECT_EQ(entry.status, "launched");
    EXPECT_TRUE(entry.elevated);
    EXPECT_EQ(entry.log_file, log_path);
    EXPECT_EQ(entry.output_preview, r.stdout_text);
  }
  // The folder is made for PowerShell to write into.
  EXPECT_TRUE(std::filesystem::is_directory(local_dir / "ZOV_AVODUZ" / "repair_logs"));
  // One entry per elevated action, even though the fixed clock gives all six the same stamp.
  EXPECT_EQ(get_repair_history(history).size(), 6u);
}

TEST(PowerShellQuoting, EveryQuoteThatEndsASingleQuotedStringIsDoubled) {
  struct Case {
    std::string in, out;
  };
  // The function returns only the inside of the string, without the enclosing quotes. Two
  // apostrophes give four, because each is doubled on its own and an existing pair is not taken as
  // already escaped.
  const Case cases[] = {
      {"C:\\Users\\kim\\x.log", "C:\\Users\\kim\\x.log"},
      {"C:\\Users\\O'Brien\\x.log", "C:\\Users\\O''Brien\\x.log"},
      {"''", "''''"},
      // U+2018..U+201B end the string as ' does: each is doubled as itself.
      {"a\u2019b", "a\u2019\u2019b"},
      {"\u2018\u201A\u201B", "\u2018\u2018\u201A\u201A\u201B\u201B"},
      // Double quotes, backticks and dollars are plain text between single quotes.
      {"a\"b`c$d", "a\"b`c$d"},
      {"한글 폴더", "한글 폴더"},
  };
  for (const auto& c : cases) EXPECT_EQ(powershell_single_quoted_body(c.in), c.out) << c.in;
}

TEST(PowerShellEncoding, Utf16LittleEndianBase64) {
  EXPECT_EQ(encode_powershell_command(""), "");
  // The letter becomes the bytes 61 00. Their 16 bits split into 24, 16 and 0, which are Y, Q and
  // A, and one equals sign fills the group of four.
  EXPECT_EQ(encode_powershell_command("a"), "YQA=");
  EXPECT_EQ(encode_powershell_command("ab"), "YQBiAA==");
  EXPECT_EQ(encode_powershell_command("abc"), "YQBiAGMA");
  EXPECT_EQ(encode_powershell_command("가"), "AKw=");       // U+AC00
  // The pair D83D DE00 is stored as 3D D8 00 DE, four bytes, which leaves one byte in the second
  // group and so two equals signs.
  EXPECT_EQ(encode_powershell_command("\U0001F600"), "PdgA3g==");  // a surrogate pair
  const std::string text = "Write-Host '완료!' \"x\" `n";
  EXPECT_EQ(decode_encoded_command(encode_powershell_command(text)), text);
}

TEST_F(RepairActions, DeclinedElevationIsAFailedRunWithoutTranscript) {
  shell_failure = "ShellExecuteW 실행 실패 (코드 5)";
  const ActionResult r = run("disable_auto_reboot");
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.launched_elevated);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.stderr_text, "관리자 창 실행 실패 (UAC 취소 또는 차단): ShellExecuteW 실행 실패 (코드 5)");
  const auto entry = get_repair_history(history).front();
  EXPECT_EQ(entry.status, "failed");
  // The flag tells whether an elevated console was really started, not whether the action asks for
  // one.
  EXPECT_FALSE(entry.elevated);
  // No PowerShell ran to write a transcript, so the entry must not point to one.
  EXPECT_EQ(entry.log_file, std::nullopt);
  EXPECT_EQ(entry.output_preview, r.stderr_text);
}

TEST_F(RepairActions, TranscriptHeaderAloneDoesNotCompleteTheRun) {
  const ActionResult r = run("reset_network");
  const std::string log = get_repair_history(history).front().log_file.value();
  // What PowerShell writes at the start: the host's command line repeats the
  // parameters, which carry no marker now that the command is encoded.
  const std::string header = "\xEF\xBB\xBF**********************\nWindows PowerShell 기록 시작\nHost Application: "
                             "powershell.exe " +
                             shell_calls.at(0).params + "\n**********************\n=== ZOV_AVODUZ: 네트워크 스택 초기화 ===\n";
  // The test plays PowerShell's part and writes the transcript at the path the entry names.
  test::write_text(log, header);
  // Reading the history looks at the transcript again, so an entry can change between two reads
  // without another run.
  auto entry = get_repair_history(history).front();
  EXPECT_EQ(entry.status, "launched");
  // The preview now comes from the transcript, and it begins with the asterisks: the three bytes
  // of the byte order mark are left out.
  EXPECT_EQ(entry.output_preview.substr(0, 22), "**********************");

  // The same header, now followed by the script's closing line, whose 완료 is what completes the
  // entry.
  test::write_text(log, header + "완료! 필요 시 PC를 재부팅하세요.\n**********************\n");
  entry = get_repair_history(history).front();
  EXPECT_EQ(entry.status, "completed");
  EXPECT_EQ(r.action_id, "reset_network");
}

// The console gets its command encoded, so nothing in the transcript's header
// names a marker: every one of the six scripts prints a last line of its own
// that does, and the entry completes when PowerShell has written it.
TEST_F(RepairActions, EveryElevatedRunCompletesWithItsOwnLastLine) {
  for (const auto& c : elevated_cases()) {
    SCOPED_TRACE(c.id);
    shell_calls.clear();
    const ActionResult r = run(c.id);
    ASSERT_TRUE(r.launched_elevated);
    // 24 is the length of "-NoExit -EncodedCommand ", so what remains is the base64 text alone.
    const std::string command = decode_encoded_command(shell_calls.at(0).params.substr(24));
    // The script as it stands, then the completion line, then the transcript's end.
    const std::string tail = "; " + c.script + "; Write-Host '" + std::string(kCompletionLine) +
                             "' -ForegroundColor Cyan; Stop-Transcript | Out-Null";
    ASSERT_TRUE(command.ends_with(tail)) << command;
    // The history recognises the end of a run by this word, so a completion line without it would
    // leave runs at "launched".
    EXPECT_NE(kCompletionLine.find("완료"), std::string_view::npos);

    // What PowerShell writes: the header (the encoded command), each
    // Write-Host's text, the tools' own output. Nothing but the last line
    // holds a marker before the script has ended.
    const std::string log = get_repair_history(history).front().log_file.value();
    std::string transcript = "\xEF\xBB\xBF**********************\nWindows PowerShell transcript start\nHost Application: "
                             "powershell.exe " + shell_calls.at(0).params + "\n**********************\n";
    // Cuts out the text between the first two apostrophes of the script, which is the banner its
    // first Write-Host prints. For sfc_scan that is "=== ZOV_AVODUZ: sfc /scannow 실행 중 ===".
    const auto banner_at = c.script.find("'") + 1;
    transcript += c.script.substr(banner_at, c.script.find("'", banner_at) - banner_at) + "\n";
    // A tool's own progress line with the English word "complete" must not be mistaken for the end
    // of the script.
    transcript += "Verification 100% complete.\n";
    test::write_text(log, transcript);
    EXPECT_EQ(get_repair_history(history).front().status, "launched");
    transcript += std::string(kCompletionLine) + "\n**********************\nWindows PowerShell transcript end\n";
    test::write_text(log, transcript);
    EXPECT_EQ(get_repair_history(history).front().status, "completed");
  }
}

TEST_F(RepairActions, EmptyRecycleBinResults) {
  struct Case {
    std::uint32_t hr;
    bool success;
    std::string err;
  };
  // Success is just two values, 0 and 0x8000FFFF. The value 1 is a failure here although its top
  // bit is clear, and it shows that the message pads the number to eight digits.
  const Case cases[] = {
      {0x00000000, true, ""},
      {0x8000FFFF, true, ""},  // an empty bin
      {0x80070005, false, "휴지통 비우기 실패 (HRESULT 0x80070005)"},
      {0x00000001, false, "휴지통 비우기 실패 (HRESULT 0x00000001)"},
  };
  for (const auto& c : cases) {
    recycle_hr = c.hr;
    const ActionResult r = run("empty_recycle_bin");
    EXPECT_EQ(r.success, c.success) << c.hr;
    EXPECT_EQ(r.exit_code, c.success ? 0 : -1);
    EXPECT_EQ(r.stdout_text, c.success ? "휴지통 정리 완료" : "");
    EXPECT_EQ(r.stderr_text, c.err);
    EXPECT_FALSE(r.launched_elevated);
    EXPECT_EQ(get_repair_history(history).front().status, c.success ? "completed" : "failed");
  }
}

TEST_F(RepairActions, RestartExplorerKillsWaitsAndStartsAgain) {
  kill_count = 2;
  // A real wait, unlike in the other tests, so that its share in the duration can be measured
  // below.
  env.explorer_restart_wait = 600ms;
  const ActionResult r = run("restart_explorer");
  // Comparing the whole list also proves that the kill was asked for once.
  EXPECT_EQ(killed_names, std::vector<std::string>{"explorer.exe"});
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "explorer.exe");
  EXPECT_TRUE(launcher.launches[0].args.empty());
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.stdout_text, "explorer.exe 재시작 완료 (기존 2개 종료 후 재실행)");
  // The duration must come from a running clock, since the fixture's own stands still and would
  // give 0.
  EXPECT_GE(r.duration_ms, 600u);  // the wait is part of the run

  // Nothing to kill is not an error; the failure below is due to the start alone.
  kill_count = 0;
  launcher.fail_with = "No such file or directory (os error 2)";
  const ActionResult failed = run("restart_explorer");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.exit_code, -1);
  EXPECT_EQ(failed.stderr_text, "explorer.exe 재실행 실패: No such file or directory (os error 2)");
  EXPECT_EQ(get_repair_history(history).front().output_preview, failed.stderr_text);
}

TEST_F(RepairActions, FlushDnsRunsIpconfigWithOneArgument) {
  const ActionResult r = run("flush_dns");
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "ipconfig");
  EXPECT_EQ(launcher.launches[0].args, std::vector<std::string>{"/flushdns"});
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.stdout_text, "Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다.");

  // A failure to run is passed on word for word behind the action's own prefix.
  launcher.fail_with = "ipconfig: 제한 시간 60000ms 안에 끝나지 않아 중지했습니다";
  const ActionResult hung = run("flush_dns");
  EXPECT_FALSE(hung.success);
  EXPECT_EQ(hung.exit_code, -1);
  EXPECT_EQ(hung.stderr_text, "ipconfig 실행 실패: ipconfig: 제한 시간 60000ms 안에 끝나지 않아 중지했습니다");
  // The launcher's own report of a time-out.
  launcher.fail_with.reset();
  // Here the launcher only sets a flag and the action words the message itself, with the 60000 ms
  // that the fixture leaves as the child's time limit.
  launcher.captured_timed_out = true;
  const ActionResult timed_out = run("flush_dns");
  EXPECT_FALSE(timed_out.success);
  EXPECT_EQ(timed_out.exit_code, -1);
  EXPECT_EQ(timed_out.stderr_text, "ipconfig 실행 실패: ipconfig: 제한 시간 60000ms 안에 끝나지 않아 중지했습니다");
  // Newest first, so the one success is at the end.
  const auto list = get_repair_history(history);
  EXPECT_EQ(list[0].status, "failed");
  EXPECT_EQ(list[1].status, "failed");
  EXPECT_EQ(list[2].status, "completed");
  EXPECT_EQ(list[2].id, "flush_dns-" + stamp);
  // The expected stamps are made by the same formatter as the real ones, so their lengths are
  // pinned separately.
  EXPECT_EQ(stamp.size(), 15u);
  EXPECT_EQ(timestamp.size(), 19u);
}

// Builds one row of the route table. A nullopt leaves the column out altogether, which differs
// from a column that is present but blank.
platform::WmiRow route(std::optional<std::string> hop, std::optional<platform::WmiValue> metric) {
  platform::WmiRow row;
  if (hop) row.emplace_back("NextHop", *hop);
  if (metric) row.emplace_back("Metric1", *metric);
  return row;
}

TEST(DefaultGateway, SmallestMetricFirstOfEqualsMissingMetricLast) {
  using Rows = std::vector<platform::WmiRow>;
  // Equal metrics keep the order of the rows, so the first one wins.
  EXPECT_EQ(pick_default_gateway(Rows{route("10.0.0.1", std::int32_t(25)), route("10.0.0.2", std::int32_t(25))}),
            "10.0.0.1");
  // A route without a metric ranks behind one with a metric, even when it comes first.
  EXPECT_EQ(pick_default_gateway(Rows{route("10.0.0.1", std::nullopt), route("10.0.0.2", std::int32_t(50))}),
            "10.0.0.2");
  // A metric that is not a number counts as absent, so both rows are equal and the first is taken.
  EXPECT_EQ(pick_default_gateway(Rows{route("10.0.0.1", std::string("x")), route("10.0.0.2", std::nullopt)}),
            "10.0.0.1");
  // Rows with a blank or absent next hop are passed over, although their metrics 1 and 0 are below
  // 5.
  EXPECT_EQ(pick_default_gateway(Rows{route("  ", std::int32_t(1)), route(std::nullopt, std::int32_t(0)),
                                      route("192.168.0.1", std::uint32_t(5))}),
            "192.168.0.1");
  // 3000000000 does not fit a signed 32-bit number: read as one it would be -1294967296 and would
  // wrongly beat 9.
  EXPECT_EQ(pick_default_gateway(Rows{route("10.0.0.1", std::uint32_t(3000000000u)), route("10.0.0.2", std::int32_t(9))}),
            "10.0.0.2");
  EXPECT_EQ(pick_default_gateway(Rows{}), std::nullopt);
}

TEST_F(RepairActions, NetDiagReportsEveryStep) {
  wmi.answer = std::vector<platform::WmiRow>{route("192.168.0.1", std::int32_t(25)), route("192.168.0.254", std::int32_t(25))};
  // Five addresses are found, but the report lists only the first three.
  resolve_answer = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  refused["127.0.0.1:5302"] = "Connection refused (os error 111)";
  const ActionResult r = run("net_diag");
  EXPECT_EQ(wmi.seen_wql, "SELECT NextHop, Metric1 FROM Win32_IP4RouteTable WHERE Destination = '0.0.0.0'");
  EXPECT_EQ(resolved, std::vector<std::string>{"localhost:5443"});
  // The web probe connects to the first address found, although its line in the report shows the
  // host name.
  EXPECT_EQ(connects, (std::vector<std::string>{"127.0.0.1:5301", "127.0.0.1:5302", "127.0.0.1:5443"}));
  const auto lines = split_lines(r.stdout_text);
  // Gateway, look-up heading, three addresses, connect heading and three connects make nine lines.
  ASSERT_EQ(lines.size(), 9u) << r.stdout_text;
  EXPECT_EQ(lines[0], "[기본 게이트웨이] 192.168.0.1");
  EXPECT_EQ(lines[1], "[DNS 조회 테스트: localhost]");
  EXPECT_EQ(lines[2], "  - 127.0.0.1");
  EXPECT_EQ(lines[3], "  - 127.0.0.2");
  EXPECT_EQ(lines[4], "  - 127.0.0.3");
  EXPECT_EQ(lines[5], "[외부 연결 응답 테스트]");
  // The measured time differs from run to run, so only the text around it is compared.
  EXPECT_TRUE(lines[6].starts_with("  - 127.0.0.1:5301: 연결 성공 (")) << lines[6];
  EXPECT_TRUE(lines[6].ends_with(" ms)")) << lines[6];
  EXPECT_EQ(lines[7], "  - 127.0.0.1:5302: 연결 실패 (Connection refused (os error 111))");
  EXPECT_TRUE(lines[8].starts_with("  - localhost:5443: 연결 성공 (")) << lines[8];
  // A refused connect is a finding of the report and not a failure of the action.
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(get_repair_history(history).front().status, "completed");
}

TEST_F(RepairActions, NetDiagGoesOnAfterFailedSteps) {
  wmi.answer = platform::WmiError{platform::WmiError::Stage::Connect, "no service"};
  resolve_failure = "Name or service not known";
  const ActionResult r = run("net_diag");
  const auto lines = split_lines(r.stdout_text);
  // Gateway, heading, the look-up error, heading and two connects. Without an address there is
  // nothing for the web probe to try, so its line is left out.
  ASSERT_EQ(lines.size(), 6u) << r.stdout_text;
  EXPECT_EQ(lines[0], "[기본 게이트웨이] 감지되지 않음");
  EXPECT_EQ(lines[2], "  - DNS 조회 실패: Name or service not known");
  EXPECT_EQ(lines[3], "[외부 연결 응답 테스트]");
  EXPECT_EQ(connects, (std::vector<std::string>{"127.0.0.1:5301", "127.0.0.1:5302"}));  // no web probe
  EXPECT_TRUE(r.success);

  // No rows, and a lookup with no address.
  wmi.answer = std::vector<platform::WmiRow>{route(std::nullopt, std::int32_t(1))};
  // With the failure cleared and `resolve_answer` still empty, the look-up succeeds without an
  // address, which has a wording of its own.
  resolve_failure.reset();
  // The fake only appends, so the connects of the first run have to go before counting again.
  connects.clear();
  const auto none = split_lines(run("net_diag").stdout_text);
  ASSERT_EQ(none.size(), 6u);
  EXPECT_EQ(none[0], "[기본 게이트웨이] 감지되지 않음");
  EXPECT_EQ(none[2], "  - 조회된 IP 없음");
  EXPECT_EQ(connects.size(), 2u);
}

TEST(NetDiagTargets, DefaultsNameTwoResolversAndAWebHost) {
  const auto t = default_net_diag_targets();
  EXPECT_EQ(t.resolver_a.address, kNetDiagPrimaryResolver);
  EXPECT_EQ(t.resolver_a.port, 53);
  EXPECT_EQ(t.resolver_b.port, 53);
  // A second resolver at the same address would tell nothing that the first had not.
  EXPECT_NE(t.resolver_b.address, t.resolver_a.address);
  EXPECT_EQ(t.web_port, 443);
  EXPECT_FALSE(t.web_host.empty());
}

// The real connects and look-ups, on this machine only.
TEST(NetProbe, LoopbackConnectsAndLookups) {
  // Held open to the end of the test, because the report further down connects to the same port.
  auto listener = platform::LoopbackListener::open();
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(platform::tcp_connect("127.0.0.1", listener->port(), 2000ms));
  // A port nobody listens on: the one just freed by a second listener.
  std::uint16_t closed = 0;
  {
    // The inner scope closes this listener before its port is used as the closed one.
    auto other = platform::LoopbackListener::open();
    ASSERT_TRUE(other);
    closed = other->port();
  }
  auto refused = platform::tcp_connect("127.0.0.1", closed, 2000ms);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  // Text that is not an address comes back as an error in the result.
  EXPECT_FALSE(platform::tcp_connect("not an address", 53, 2000ms));

  auto local = platform::resolve_tcp("127.0.0.1", 443);
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(local.value(), std::vector<std::string>{"127.0.0.1"});  // once: stream sockets only
  auto named = platform::resolve_tcp("localhost", 443);
  ASSERT_TRUE(named) << named.error();
  // Only the presence of an address is checked, since localhost may stand for IPv4, IPv6 or both,
  // depending on the machine.
  ASSERT_FALSE(named->empty());

  // The whole diagnosis over the real facilities, every target on this machine.
  RepairEnv env;
  // The web host is a numeric address, so the look-up needs no name server and yields a single
  // line.
  env.net_targets = {{"127.0.0.1", listener->port()}, {"127.0.0.1", closed}, "127.0.0.1", listener->port()};
  const auto lines = split_lines(net_diag_report(env));
  // Seven lines, as there is one address. The gateway line is not compared, because it depends on
  // the machine's own routes.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "  - 127.0.0.1");
  EXPECT_NE(lines[4].find(": 연결 성공 ("), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find(": 연결 실패 ("), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find(": 연결 성공 ("), std::string::npos) << lines[6];
}

}  // namespace
}  // namespace zov::repair
