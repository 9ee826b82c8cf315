// The ten repair actions. Four run inside the program and finish before the
// answer (DNS cache flush, network diagnosis, Explorer restart, recycle bin);
// six are one-line PowerShell scripts started in an elevated console that
// writes a transcript, not waited for. Every run answers one ActionResult and
// leaves one history entry.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time_util.hpp"
#include "platform/wmi.hpp"
#include "repair_mod/action_result.hpp"
#include "repair_mod/repair_history.hpp"

namespace zov::repair {

struct RepairAction {
  std::string_view id;
  std::string_view title;
  bool elevated;
};

// The catalogue in its fixed order.
const std::array<RepairAction, 10>& repair_catalogue();
// The action whose id equals `id` byte for byte.
const RepairAction* find_repair_action(std::string_view id);

// The one-line script of an elevated action (banner; command; closing
// message where it has one); none for the in-process ones.
std::optional<std::string> elevated_script(std::string_view id);

// The transcript of an elevated run: repair_logs in the data folder, then
// "repair_{id}_{stamp}.log". Creates the folder (failures ignored).
std::filesystem::path repair_log_path(std::string_view action_id, std::string_view stamp);

// `text` ready to stand between single quotes in PowerShell: every quote
// character PowerShell ends such a string with (' and the typographic
// U+2018..U+201B) doubled.
std::string powershell_single_quoted_body(std::string_view text);
// The line an elevated run prints last. The console gets its command
// encoded, so the transcript's header no longer repeats the script: without
// a line of its own holding a completion marker ("완료"), the history would
// see one only when a tool happened to print it.
inline constexpr std::string_view kCompletionLine = "=== ZOV_AVODUZ: 작업 완료 ===";
// The whole command the console runs: transcript started, script, the
// completion line, transcript stopped.
std::string transcript_command(std::string_view log_path, std::string_view script);
// Base64 of the command's UTF-16LE bytes, as -EncodedCommand takes it.
std::string encode_powershell_command(std::string_view command);
// "-NoExit -EncodedCommand <base64>": the console stays open after the script,
// and the command reaches PowerShell exactly as written, quotes and all.
std::string elevated_parameters(std::string_view log_path, std::string_view script);

// The network targets of the diagnosis, in one place: two DNS resolvers
// probed on their port, one web host resolved and probed on its port.
struct NetTarget {
  std::string address;
  std::uint16_t port = 0;
};
struct NetDiagTargets {
  NetTarget resolver_a;
  NetTarget resolver_b;
  std::string web_host;
  std::uint16_t web_port = 443;
};
NetDiagTargets default_net_diag_targets();

// What the actions reach outside the program. The defaults are the real
// facilities; tests replace single members.
struct RepairEnv {
  const timeutil::Clock* clock = &timeutil::system_clock();
  // ShellExecuteW with a verb: nothing, or "ShellExecuteW 실행 실패 (코드 {})".
  std::function<Status(const std::string& verb, const std::string& file, const std::string& params)> shell_execute;
  // Force-ends every process of that name (ASCII case ignored); answers how many ended.
  std::function<std::uint32_t(std::string_view name)> kill_by_name;
  // SHEmptyRecycleBinW: answers the HRESULT.
  std::function<std::uint32_t()> empty_recycle_bin;
  // Name resolution and TCP connects of the network diagnosis.
  std::function<Result<std::vector<std::string>>(const std::string& host, std::uint16_t port)> resolve;
  std::function<Status(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout)> connect;
  NetDiagTargets net_targets = default_net_diag_targets();
  std::chrono::milliseconds connect_timeout{2000};
  std::chrono::milliseconds explorer_restart_wait{600};
  // The longest a captured child (ipconfig) may run before it is killed.
  std::chrono::milliseconds child_timeout{60000};

  RepairEnv();
};

// The process's environment: the real facilities.
const RepairEnv& repair_env();

// Force-ends every process of the system named `name` (ASCII case ignored).
std::uint32_t kill_processes_named(std::string_view name);

// The gateway part of the diagnosis.
std::optional<std::pair<std::string, std::int32_t>> route_row_gateway(const platform::WmiRow& row);
std::optional<std::string> pick_default_gateway(const std::vector<platform::WmiRow>& rows);
// One probe line: "  - {label}: 연결 성공 ({} ms)" or "  - {label}: 연결 실패 ({})".
std::string probe_tcp(const RepairEnv& env, std::string_view label, const std::string& address, std::uint16_t port);
// The network diagnosis report, lines joined by line feeds.
std::string net_diag_report(const RepairEnv& env);

// Runs one action and records it; fails only for an id outside the catalogue:
// "지원하지 않는 복구 작업입니다: {}".
Result<ActionResult> execute_repair_action(RepairHistory& history, std::string_view action_id,
                                           const RepairEnv& env = repair_env());

}  // namespace zov::repair
