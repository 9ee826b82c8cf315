// The local AI diagnosis through an endpoint that speaks the Ollama HTTP API:
// the model list, one non-streaming generation over a fixed Korean prompt
// filled with this PC's data, and a visible PowerShell window that pulls a
// model. Nothing is stored between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"
#include "logs_mod/reliability.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/system_overview.hpp"

namespace zov::logs {
struct LogAnalysis;
}

namespace zov::ai {

inline constexpr const char* kDefaultEndpoint = "http://127.0.0.1:11434";
inline constexpr std::chrono::milliseconds kProbeDeadline{2'000};
inline constexpr std::chrono::milliseconds kGenerateDeadline{120'000};

struct OllamaStatus {
  bool reachable = false;
  std::string endpoint;
  std::vector<std::string> models;
  std::optional<std::string> error;
  static constexpr auto fields() {
    using R = OllamaStatus;
    return rec::table("OllamaStatus", rec::field("reachable", &R::reachable), rec::field("endpoint", &R::endpoint),
                      rec::field("models", &R::models), rec::field("error", &R::error));
  }
};

struct AiDiagnosis {
  std::string model;
  std::string analysis;
  std::uint64_t duration_ms = 0;
  static constexpr auto fields() {
    using R = AiDiagnosis;
    return rec::table("AiDiagnosis", rec::field("model", &R::model), rec::field("analysis", &R::analysis),
                      rec::field("durationMs", &R::duration_ms));
  }
};

struct OllamaGenerateRequest {
  std::string model;
  std::string prompt;
  bool stream = false;
  static constexpr auto fields() {
    using R = OllamaGenerateRequest;
    return rec::table("OllamaGenerateRequest", rec::field("model", &R::model), rec::field("prompt", &R::prompt),
                      rec::field("stream", &R::stream));
  }
};

// What the prompt quotes of the event-log analysis.
struct LogDigest {
  struct App {
    std::string app_name;
    std::uint64_t hang_count = 0;
    std::uint64_t crash_count = 0;
    std::optional<std::string> top_module;
  };
  struct Event {
    std::string timestamp;
    std::string channel;
    std::uint32_t event_id = 0;
    std::string summary;
  };
  std::uint32_t days = 1;
  std::uint64_t bsod_count = 0;
  std::uint64_t app_hang_count = 0;
  std::uint64_t app_crash_count = 0;
  std::uint64_t precursor_count = 0;
  std::vector<App> app_rankings;  // as ranked
  std::vector<Event> timeline;    // newest first
};

// Where the diagnosis gathers its data; each source answers its own
// substitutes and never fails.
struct DiagnosisSources {
  std::function<monitor::SystemOverview()> overview;
  std::function<LogDigest(std::uint32_t days)> log_analysis;
  std::function<std::vector<logs::ReliabilityPoint>()> reliability;
  std::function<monitor::SecurityPosture()> posture;
  std::function<std::vector<monitor::PhysicalDisk>()> disks;
};

// What the prompt quotes of an analysis.
LogDigest digest_of(const logs::LogAnalysis& analysis);

// The system's own readers (the event-log analysis, the monitor's overview,
// posture and disks, the reliability history).
DiagnosisSources system_sources();

// Trimmed, every trailing "/" removed; the default endpoint when nothing is left.
std::string ollama_base_url(const std::optional<std::string>& endpoint);

// GET {base}/api/tags within kProbeDeadline; never fails.
OllamaStatus probe_ollama(const std::optional<std::string>& endpoint);

struct PromptData {
  monitor::SystemOverview overview;
  LogDigest logs;
  std::vector<logs::ReliabilityPoint> reliability;
  monitor::SecurityPosture posture;
  std::vector<monitor::PhysicalDisk> disks;
};
// The 23-line prompt, no line break after the last line.
std::string build_diagnosis_prompt(const PromptData& data);

// Gathers, fills the prompt and asks the model in one POST {base}/api/generate
// within kGenerateDeadline.
Result<AiDiagnosis> diagnose_with_local_ai(const DiagnosisSources& sources, const std::optional<std::string>& endpoint,
                                           std::string_view model, std::uint32_t days);

// Only ASCII letters, digits and . _ - : /, not empty and not starting with
// "-": the name is written into the PowerShell window's command and handed to
// the ollama tool, so nothing else may reach them.
bool is_valid_model_name(std::string_view trimmed);

using ShellExecuteFn = std::function<Status(std::string_view verb, std::string_view file, std::string_view params)>;
// The parameters of the PowerShell window for a checked model name.
std::string pull_window_parameters(std::string_view model);
// Refuses a bad name before anything is started; otherwise opens the window
// through `shell` and answers the confirmation.
Result<std::string> launch_ollama_pull(std::string_view model, const ShellExecuteFn& shell);

}  // namespace zov::ai
