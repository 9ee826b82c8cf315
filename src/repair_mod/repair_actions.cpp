/*
 * Runs one repair action by id and records its outcome in the repair history.
 * execute_repair_action looks the id up in the catalogue, then either does the work in this
 * process and waits for it, or starts an elevated PowerShell console and returns without waiting
 * for its commands. The console's script is built in layers: the commands with their banner, a
 * transcript around them, then base64 for the command line. Most outside effects go through the
 * callables of a RepairEnv, which the caller passes in. A failed action is still an ActionResult
 * with a history entry; only an unknown id is an error.
 */
#include "repair_mod/repair_actions.hpp"

#include <climits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/constants.hpp"
#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/env.hpp"
#include "platform/net_probe.hpp"
#include "platform/process.hpp"
#include "platform/recycle_bin.hpp"
#include "platform/sysinfo.hpp"
#include "win_native/win_native.hpp"

namespace zov::repair {
namespace {

using Clock = std::chrono::steady_clock;

// The last value is true for the six actions that run in the elevated console. Each of those needs
// an entry with the same id in kScripts, and each of the other four needs its own branch in
// execute_repair_action.
constexpr std::array<RepairAction, 10> kCatalogue = {{
    {"flush_dns", "DNS 캐시 초기화", false},
    {"net_diag", "네트워크 게이트웨이 · DNS · 지연 진단", false},
    {"restart_explorer", "Windows 탐색기 · 작업표시줄 재시작", false},
    {"empty_recycle_bin", "Windows 휴지통 비우기", false},
    {"sfc_scan", "시스템 파일 무결성 복구 (sfc /scannow)", true},
    {"chkdsk_scan", "C: 드라이브 무결성 검사 (chkdsk C: /scan)", true},
    {"dism_restore", "Windows 이미지 손상 복구 (DISM)", true},
    {"reset_network", "네트워크 소켓 · IP 스택 초기화", true},
    {"disable_auto_reboot", "BSOD 자동 재부팅 끄기 (AutoReboot=0)", true},
    {"disable_fast_startup", "Windows 빠른 시작 끄기 (HiberbootEnabled=0)", true},
}};

// The pieces elevated_script joins. The banner and the closing line are placed between single
// quotes unescaped, so neither may contain a quote; the command is inserted as PowerShell code.
struct ScriptParts {
  std::string_view id;
  std::string_view banner;
  std::string_view command;
  std::string_view closing;  // empty: none
};

// /f overwrites an existing value without asking, so the console does not stop at a prompt.
constexpr std::string_view kCrashControlCommand =
    "reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl\" /v AutoReboot /t REG_DWORD /d 0 /f";
// The inner double quotes are needed because the key path contains a space (Session Manager).
constexpr std::string_view kPowerCommand =
    "reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power\" /v HiberbootEnabled /t REG_DWORD "
    "/d 0 /f";

constexpr std::array<ScriptParts, 6> kScripts = {{
    {"sfc_scan", "sfc /scannow 실행 중", "sfc /scannow", ""},
    {"chkdsk_scan", "chkdsk C: /scan 실행 중", "chkdsk C: /scan", ""},
    {"dism_restore", "DISM RestoreHealth 실행 중", "DISM /Online /Cleanup-Image /RestoreHealth", ""},
    {"reset_network", "네트워크 스택 초기화", "netsh winsock reset; netsh int ip reset; ipconfig /flushdns",
     "완료! 필요 시 PC를 재부팅하세요."},
    {"disable_auto_reboot", "BSOD 자동 재부팅 비활성화", kCrashControlCommand,
     "완료! 이제 블루스크린 발생 시 정지 코드가 화면에 유지됩니다."},
    {"disable_fast_startup", "Windows 빠른 시작 비활성화", kPowerCommand, "완료! 커널 절전/종료 복귀 꼬임을 차단했습니다."},
}};

// Whole milliseconds, rounded down: 1999 microseconds give 1. The steady clock keeps a change of
// the system time out of the duration.
std::uint64_t elapsed_ms(Clock::time_point start) {
  const auto d = Clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Leaves success false and exit_code -1, the defaults of ActionResult, for ok_result or
// failed_result to settle.
ActionResult base_result(const RepairAction& action) {
  ActionResult r;
  r.action_id = std::string(action.id);
  r.title = std::string(action.title);
  return r;
}

ActionResult ok_result(const RepairAction& action, std::string out, Clock::time_point start) {
  ActionResult r = base_result(action);
  r.success = true;
  r.exit_code = 0;
  r.stdout_text = std::move(out);
  r.duration_ms = elapsed_ms(start);
  return r;
}

ActionResult failed_result(const RepairAction& action, std::int32_t code, std::string err, Clock::time_point start) {
  ActionResult r = base_result(action);
  r.success = false;
  r.exit_code = code;
  r.stderr_text = std::move(err);
  r.duration_ms = elapsed_ms(start);
  return r;
}

// Three ways to fail: ipconfig could not be run or ran out of time (both -1), or it ended with a
// non-zero code, which is passed on as the exit code.
ActionResult run_flush_dns(const RepairAction& action, const RepairEnv& env) {
  const auto start = Clock::now();
  auto run = platform::process_launcher().run_captured("ipconfig", {"/flushdns"}, env.child_timeout);
  if (!run) return failed_result(action, -1, fmt::format("ipconfig 실행 실패: {}", run.error()), start);
  if (run->timed_out)
    return failed_result(
        action, -1, fmt::format("ipconfig 실행 실패: {}", platform::captured_timeout_text("ipconfig", env.child_timeout)),
        start);
  const std::int32_t code = run->exit_code;
  if (code == 0) return ok_result(action, "Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다.", start);
  return failed_result(action, code, fmt::format("ipconfig /flushdns 실행 실패 (종료 코드 {})", code), start);
}

// Cannot fail as an action: whatever goes wrong in a probe becomes a line of the report.
ActionResult run_net_diag(const RepairAction& action, const RepairEnv& env) {
  const auto start = Clock::now();
  return ok_result(action, net_diag_report(env), start);
}

// Explorer is started again even when no running one was found, so the action also brings back a
// missing taskbar. The wait lies between ending and starting, and counts towards the duration.
ActionResult run_restart_explorer(const RepairAction& action, const RepairEnv& env) {
  const auto start = Clock::now();
  const std::uint32_t ended = env.kill_by_name("explorer.exe");
  std::this_thread::sleep_for(env.explorer_restart_wait);
  auto started = platform::process_launcher().spawn_detached("explorer.exe", {});
  if (!started) return failed_result(action, -1, fmt::format("explorer.exe 재실행 실패: {}", started.error()), start);
  return ok_result(action, fmt::format("explorer.exe 재시작 완료 (기존 {}개 종료 후 재실행)", ended), start);
}

ActionResult run_empty_recycle_bin(const RepairAction& action, const RepairEnv& env) {
  const auto start = Clock::now();
  const std::uint32_t hr = env.empty_recycle_bin();
  // kHrUnexpected counts as success too; any other code is shown in hexadecimal with exit code -1.
  if (hr == platform::kHrOk || hr == platform::kHrUnexpected) return ok_result(action, "휴지통 정리 완료", start);
  return failed_result(action, -1, fmt::format("휴지통 비우기 실패 (HRESULT 0x{:08X})", hr), start);
}

// Success here means only that the console was started. The result of the commands is not known
// yet, so exit code 0 and the duration describe the launch alone, and the message points the user
// to the transcript.
ActionResult launch_elevated_powershell(const RepairAction& action, const std::string& script, std::string_view stamp,
                                        const RepairEnv& env) {
  const auto start = Clock::now();
  const std::string path = platform::path_to_text(repair_log_path(action.id, stamp));
  auto st = env.shell_execute("runas", "powershell.exe", elevated_parameters(path, script));
  if (!st)
    return failed_result(action, -1, fmt::format("관리자 창 실행 실패 (UAC 취소 또는 차단): {}", st.error()), start);
  ActionResult r = ok_result(
      action,
      fmt::format("관리자 권한 콘솔에서 '{}' 명령을 실행했습니다.\n"
                  "UAC 승인 후 완료되면 아래 'CBS.log 결과 새로고침' 또는 '실행 이력'에서 결과를 확인하고 리포트로 "
                  "저장할 수 있습니다.\n"
                  "트랜스크립트 경로: {}",
                  action.title, path),
      start);
  r.launched_elevated = true;
  return r;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding: three bytes become four characters, and a remainder of one or two
// bytes is filled up with '='. The bytes 41 00 (a UTF-16 'A') give indexes 16, 16 and 0 and one
// '=', so "QQA=".
std::string base64(std::string_view bytes) {
  std::string out;
  // The exact final length: each group of up to three bytes takes four characters, so 2 bytes give
  // (2 + 2) / 3 * 4 = 4.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]),
               b2 = static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kBase64[b0 >> 2]);
    out.push_back(kBase64[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(kBase64[((b1 & 15) << 2) | (b2 >> 6)]);
    out.push_back(kBase64[b2 & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = rest > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    out.push_back(kBase64[b0 >> 2]);
    out.push_back(kBase64[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(rest > 1 ? kBase64[(b1 & 15) << 2] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace

const std::array<RepairAction, 10>& repair_catalogue() { return kCatalogue; }

// Compares the id exactly, case included. The pointer leads into the constant catalogue, so it
// stays valid and is not to be freed; null means an unknown id.
const RepairAction* find_repair_action(std::string_view id) {
  for (const auto& a : kCatalogue)
    if (a.id == id) return &a;
  return nullptr;
}

// Empty for an id without a console script, which includes the four actions done in this process.
// The parts are joined with semicolons, so PowerShell goes on to the next command after one that
// ended with an error code.
std::optional<std::string> elevated_script(std::string_view id) {
  for (const auto& s : kScripts) {
    if (s.id != id) continue;
    std::string out = fmt::format("Write-Host '=== ZOV_AVODUZ: {} ===' -ForegroundColor Cyan; {}", s.banner, s.command);
    if (!s.closing.empty()) out += fmt::format("; Write-Host '{}' -ForegroundColor Green", s.closing);
    return out;
  }
  return std::nullopt;
}

// The same id and stamp give the same path, which is how the launch and the history entry name one
// file without passing it along. A failure to create the folder is ignored here and the path is
// returned all the same.
std::filesystem::path repair_log_path(std::string_view action_id, std::string_view stamp) {
  const auto dir = platform::zov_data_dir() / "repair_logs";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir / fmt::format("repair_{}_{}.log", action_id, stamp);
}

// Doubles each quote so the text can stand between single quotes: it's becomes it''s. The result
// does not include the enclosing quotes.
std::string powershell_single_quoted_body(std::string_view text) {
  // ' and the four typographic single quotes all end a single-quoted string
  // in PowerShell; a doubled one stands for itself.
  static constexpr std::string_view kQuotes[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      out += "''";
      ++i;
      continue;
    }
    bool matched = false;
    for (std::string_view q : kQuotes) {
      // The typographic quotes take three bytes each in UTF-8, so whole sequences are compared;
      // substr shortens itself at the end of the text, and a cut-off sequence simply does not
      // match.
      if (text.substr(i, q.size()) == q) {
        out += q;
        out += q;
        i += q.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

// The path is data and gets its quotes doubled; the script is code and goes in unchanged. The
// completion line is written before Stop-Transcript so that it falls inside the transcript.
std::string transcript_command(std::string_view log_path, std::string_view script) {
  return fmt::format("Start-Transcript -Path '{}' -Force | Out-Null; {}; Write-Host '{}' -ForegroundColor Cyan; "
                     "Stop-Transcript | Out-Null",
                     powershell_single_quoted_body(log_path), script, kCompletionLine);
}

// PowerShell's -EncodedCommand expects base64 over UTF-16 with the low byte first. The encoded
// form has no spaces or quotes, so the quoted registry paths and the Korean text need no further
// escaping on the command line.
std::string encode_powershell_command(std::string_view command) {
  const std::u16string units = text::utf8_to_utf16(command);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return base64(bytes);
}

// -NoExit keeps the window open after the script, so the user can read the output.
std::string elevated_parameters(std::string_view log_path, std::string_view script) {
  return "-NoExit -EncodedCommand " + encode_powershell_command(transcript_command(log_path, script));
}

NetDiagTargets default_net_diag_targets() {
  return NetDiagTargets{{std::string(kNetDiagPrimaryResolver), 53}, {"8.8.8.8", 53}, "www.microsoft.com", 443};
}

// Fills the callables with the real system functions; code that needs other behaviour passes a
// RepairEnv with its own.
RepairEnv::RepairEnv()
    : shell_execute([](const std::string& verb, const std::string& file, const std::string& params) {
        return win_native::shell_execute(verb, file, params);
      }),
      kill_by_name(kill_processes_named),
      empty_recycle_bin(platform::empty_recycle_bin),
      resolve(platform::resolve_tcp),
      connect(platform::tcp_connect) {}

// Built once, on first use, and never deleted, so no destructor can take it away from a thread
// still using it during exit.
const RepairEnv& repair_env() {
  static const RepairEnv* env = new RepairEnv();  // lives until exit
  return *env;
}

// Matches the name without regard to ASCII case and answers how many processes were ended. The
// pids are collected first, so the walk over the process list is over before kill_process is
// called on the same object.
std::uint32_t kill_processes_named(std::string_view name) {
  platform::SystemInfo info;
  info.refresh_processes();
  std::vector<std::uint32_t> pids;
  for (const auto& p : info.processes())
    if (text::iequals_ascii(p.name, name)) pids.push_back(p.pid);
  std::uint32_t ended = 0;
  for (std::uint32_t pid : pids) {
    const auto outcome = info.kill_process(pid, std::chrono::milliseconds(2000));
    // A process that was signalled but is still running counts as ended; other outcomes are left
    // out of the count.
    if (outcome == platform::KillOutcome::Ended || outcome == platform::KillOutcome::SignalledRunning) ++ended;
  }
  return ended;
}

std::optional<std::pair<std::string, std::int32_t>> route_row_gateway(const platform::WmiRow& row) {
  auto hop = win_native::row_string(row, "NextHop");
  if (!hop) return std::nullopt;
  // A route without a metric gets the largest value, so it loses to one with a smaller metric but
  // is still chosen when it stands alone.
  const std::int32_t metric = win_native::row_i32(row, "Metric1").value_or(INT32_MAX);
  return std::make_pair(std::move(*hop), metric);
}

std::optional<std::string> pick_default_gateway(const std::vector<platform::WmiRow>& rows) {
  std::optional<std::pair<std::string, std::int32_t>> best;
  for (const auto& row : rows) {
    auto g = route_row_gateway(row);
    if (!g) continue;
    // The lowest metric wins, and the strict comparison keeps the earlier row on a tie: metrics
    // 25, 10, 10 pick the second row.
    if (!best || g->second < best->second) best = std::move(g);
  }
  if (!best) return std::nullopt;
  return best->first;
}

// One report line for one connection attempt; the time covers the connect call alone.
std::string probe_tcp(const RepairEnv& env, std::string_view label, const std::string& address, std::uint16_t port) {
  const auto start = Clock::now();
  auto st = env.connect(address, port, env.connect_timeout);
  if (!st) return fmt::format("  - {}: 연결 실패 ({})", label, st.error());
  return fmt::format("  - {}: 연결 성공 ({} ms)", label, elapsed_ms(start));
}

std::string net_diag_report(const RepairEnv& env) {
  std::vector<std::string> lines;
  std::optional<std::string> gateway;
  // A failed query leaves the gateway empty, so the report shows it the same way as a missing
  // default route.
  if (auto rows = win_native::wmi_query(
          "ROOT\\CIMV2", "SELECT NextHop, Metric1 FROM Win32_IP4RouteTable WHERE Destination = '0.0.0.0'"))
    gateway = pick_default_gateway(rows.value());
  lines.push_back(fmt::format("[기본 게이트웨이] {}", gateway ? *gateway : std::string("감지되지 않음")));

  const NetDiagTargets& t = env.net_targets;
  lines.push_back(fmt::format("[DNS 조회 테스트: {}]", t.web_host));
  std::vector<std::string> remembered;
  auto resolved = env.resolve(t.web_host, t.web_port);
  if (!resolved) {
    lines.push_back(fmt::format("  - DNS 조회 실패: {}", resolved.error()));
  } else if (resolved->empty()) {
    lines.push_back("  - 조회된 IP 없음");
  } else {
    // At most three addresses are listed, and the first of them serves the web probe below.
    for (std::size_t i = 0; i < resolved->size() && i < 3; ++i) {
      lines.push_back(fmt::format("  - {}", resolved.value()[i]));
      remembered.push_back(resolved.value()[i]);
    }
  }

  lines.push_back("[외부 연결 응답 테스트]");
  for (const NetTarget* r : {&t.resolver_a, &t.resolver_b})
    lines.push_back(probe_tcp(env, fmt::format("{}:{}", r->address, r->port), r->address, r->port));
  // Connects to the address already found, so the time shown has no second name lookup in it.
  // Without an address the probe is left out.
  if (!remembered.empty())
    lines.push_back(probe_tcp(env, fmt::format("{}:{}", t.web_host, t.web_port), remembered.front(), t.web_port));

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

Result<ActionResult> execute_repair_action(RepairHistory& history, std::string_view action_id, const RepairEnv& env) {
  // One reading of the clock feeds the timestamp, the entry id and the log file name, so they
  // agree even when the action takes long.
  const auto now = env.clock->now();
  const std::string timestamp = timeutil::format_local(now, timeutil::kDateTime);
  const std::string stamp = timeutil::format_local(now, timeutil::kFileStamp);

  const RepairAction* action = find_repair_action(action_id);
  // Returns before anything is run or recorded, so an unknown id leaves no history entry.
  if (!action) return fail(fmt::format("지원하지 않는 복구 작업입니다: {}", action_id));

  ActionResult result;
  // The last branch reads elevated_script's answer without a check: every catalogue id not named
  // above must have its entry in kScripts.
  if (action->id == "flush_dns")
    result = run_flush_dns(*action, env);
  else if (action->id == "net_diag")
    result = run_net_diag(*action, env);
  else if (action->id == "restart_explorer")
    result = run_restart_explorer(*action, env);
  else if (action->id == "empty_recycle_bin")
    result = run_empty_recycle_bin(*action, env);
  else
    result = launch_elevated_powershell(*action, *elevated_script(action->id), stamp, env);

  RepairHistoryEntry entry;
  entry.id = fmt::format("{}-{}", action->id, stamp);
  entry.action_id = result.action_id;
  entry.title = result.title;
  entry.timestamp = timestamp;
  entry.elevated = result.launched_elevated;
  // "launched" marks a console whose outcome is still open; "completed" is kept for work that
  // finished here. A declined elevation prompt comes back as a failed launch, so it is recorded as
  // "failed" and without a log file.
  entry.status = !result.success ? "failed" : result.launched_elevated ? "launched" : "completed";
  if (result.launched_elevated) entry.log_file = platform::path_to_text(repair_log_path(action->id, stamp));
  entry.output_preview = !result.stdout_text.empty() ? result.stdout_text : result.stderr_text;
  record_history_entry(history, std::move(entry));
  return result;
}

}  // namespace zov::repair
