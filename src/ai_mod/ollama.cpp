/*
 * Runs three independent jobs against a local model server: a probe that lists its models, a
 * diagnosis that turns gathered PC data into one prompt and one answer, and a model pull started
 * in a PowerShell window. Both HTTP jobs pass the endpoint through ollama_base_url first, so an
 * API path starting with "/" can be appended directly. Failures come back as values: the probe
 * writes its text into the status, while the other two return a failed Result.
 */
#include "ai_mod/ollama.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "platform/http.hpp"

namespace zov::ai {
namespace {

namespace http = platform::http;


// The security line's three markers: present and on, present and off, absent.
std::string marker(const std::optional<bool>& v) {
  // Tested before the dereference, which is undefined on an empty optional. Unknown stays apart
  // from off, so a state that could not be read is not reported to the model as disabled.
  if (!v) return "알 수 없음";
  return *v ? "켜짐" : "꺼짐";
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator precedes each part but the first, so an empty part still yields its own blank
    // line; the prompt's spacing relies on that.
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string ollama_base_url(const std::optional<std::string>& endpoint) {
  if (!endpoint) return kDefaultEndpoint;
  std::string_view e = text::trim(*endpoint);
  while (!e.empty() && e.back() == '/') e.remove_suffix(1);
  // Tested after the slashes are gone: " // " is not empty as given, but trimming and stripping
  // leave nothing of it.
  if (e.empty()) return kDefaultEndpoint;
  return std::string(e);
}

OllamaStatus probe_ollama(const std::optional<std::string>& endpoint) {
  OllamaStatus st;
  st.endpoint = ollama_base_url(endpoint);
  http::Options o;
  o.connect_timeout = kProbeDeadline;
  o.deadline = kProbeDeadline;
  auto answer = http::get(st.endpoint + "/api/tags", o);
  if (!answer) {
    st.error = fmt::format("로컬 Ollama에 연결할 수 없습니다: {}", answer.error());
    return st;
  }
  auto body = json::parse(answer->body);
  if (!body) {
    st.error = fmt::format("Ollama 응답 파싱 오류: {}", body.error());
    return st;
  }
  // Set as soon as the body parses, before its shape is looked at. Valid JSON without a "models"
  // array therefore counts as reachable with an empty list.
  st.reachable = true;
  if (body->kind == json::Value::Kind::Object) {
    const json::Value* models = body->find("models");
    if (models && models->kind == json::Value::Kind::Array) {
      for (const auto& m : models->items) {
        // Unfit entries are skipped one by one, so the names around them are kept, in the server's
        // order.
        if (m.kind != json::Value::Kind::Object) continue;
        const json::Value* name = m.find("name");
        if (name && name->kind == json::Value::Kind::String) st.models.push_back(name->string);
      }
    }
  }
  return st;
}

// Empty sources become placeholder texts, so the list below keeps its 23 entries. Apps and events
// are each joined into a single entry: with 5 apps and 15 events of one line each, the text has 23
// + 4 + 14 = 41 lines.
std::string build_diagnosis_prompt(const PromptData& d) {
  std::string stability = "정보 없음";
  if (!d.reliability.empty()) {
    // Relies on the history being ordered oldest first, the reverse of the timeline, which is read
    // from its front.
    const auto& newest = d.reliability.back();
    stability = fmt::format("{:.2f}/10 ({})", newest.index, newest.timestamp);
  }

  std::vector<std::string> apps;
  for (std::size_t i = 0; i < d.logs.app_rankings.size() && i < 5; ++i) {
    const auto& a = d.logs.app_rankings[i];
    apps.push_back(fmt::format("- {}: 먹통 {}회, 충돌 {}회, 주요 모듈 {}", a.app_name, a.hang_count, a.crash_count,
                               a.top_module.value_or("-")));
  }
  std::vector<std::string> events;
  // The timeline is newest first, so stopping at 15 drops the oldest events.
  for (std::size_t i = 0; i < d.logs.timeline.size() && i < 15; ++i) {
    const auto& e = d.logs.timeline[i];
    events.push_back(fmt::format("- [{}] ({} #{}) {}", e.timestamp, e.channel, e.event_id, e.summary));
  }
  std::vector<std::string> disks;
  for (const auto& disk : d.disks)
    disks.push_back(fmt::format("{} ({}, {})", disk.friendly_name, disk.media_type, disk.health_status));

  const std::vector<std::string> lines = {
      "당신은 15년 경력의 Windows PC 현장 장애 진단 엔지니어입니다. 아래의 실제 PC 진단 데이터를 바탕으로 한국어로 핵심 "
      "원인과 우선순위별 해결 계획을 간결하고 실용적으로 작성하세요.",
      "",
      "[시스템 정보]",
      fmt::format("- OS: {}", d.overview.os_version),
      fmt::format("- CPU: {} ({} 코어)", d.overview.cpu_brand, d.overview.cpu_cores),
      fmt::format("- RAM: 가용 {} / 전체 {}", text::format_gb(d.overview.available_memory_bytes),
                  text::format_gb(d.overview.total_memory_bytes)),
      fmt::format("- 디스크 건강: {}", disks.empty() ? std::string("-") : join(disks, ", ")),
      fmt::format("- Windows 공식 안정성 지수(1~10): {}", stability),
      fmt::format("- 보안 태세: Defender={}, 실시간감시={}", marker(d.posture.defender_enabled),
                  marker(d.posture.real_time_protection)),
      "",
      fmt::format("[최근 {}일 이벤트 요약]", d.logs.days),
      fmt::format("- BSOD/비정상 종료: {}건, 앱 먹통(Hang): {}건, 앱 충돌(Crash): {}건, 전조(GPU/디스크/WHEA): {}건",
                  d.logs.bsod_count, d.logs.app_hang_count, d.logs.app_crash_count, d.logs.precursor_count),
      "",
      "[문제 프로세스 TOP 5]",
      apps.empty() ? std::string("(없음)") : join(apps, "\n"),
      "",
      "[최근 주요 이벤트 15건]",
      events.empty() ? std::string("(없음)") : join(events, "\n"),
      "",
      "다음 형식으로 답변하세요:",
      "1. 한 줄 종합 진단",
      "2. 가장 의심되는 근본 원인 Top 2~3 (로그 근거 포함)",
      "3. 현장에서 바로 실행할 조치 순서 (1~4단계)",
  };
  return join(lines, "\n");
}

Result<AiDiagnosis> diagnose_with_local_ai(const DiagnosisSources& sources, const std::optional<std::string>& endpoint,
                                           std::string_view model_in, std::uint32_t days) {
  // Started before the data is gathered, so the reported duration covers the sources as well as
  // the model.
  const auto start = std::chrono::steady_clock::now();
  const std::string base = ollama_base_url(endpoint);
  const std::string model(text::trim(model_in));
  // Checked before the sources run, so a missing model name costs no data collection.
  if (model.empty()) return fail("사용할 로컬 Ollama 모델을 선택하세요.");

  PromptData data;
  // The sources run one after another on the calling thread. All five must be set, since calling
  // an empty std::function throws.
  data.overview = sources.overview();
  data.logs = sources.log_analysis(days);
  data.reliability = sources.reliability();
  data.posture = sources.posture();
  data.disks = sources.disks();

  // The false turns streaming off, so the answer arrives as one JSON object. A streamed answer
  // would be a series of objects, which the single parse below does not handle.
  const OllamaGenerateRequest request{model, build_diagnosis_prompt(data), false};
  http::Options o;
  o.connect_timeout = kGenerateDeadline;
  o.deadline = kGenerateDeadline;
  auto answer = http::post_json(base + "/api/generate", rec::to_text(request), o);
  if (!answer) return fail(fmt::format("Ollama 추론 요청 실패: {}", answer.error()));
  auto body = json::parse(answer->body);
  if (!body) return fail(fmt::format("Ollama 응답 파싱 실패: {}", body.error()));
  // Stays empty when the body is no object, when "response" is absent or no string, or when it
  // holds only whitespace; one check below turns all these cases into the same failure.
  std::string response;
  if (body->kind == json::Value::Kind::Object) {
    const json::Value* r = body->find("response");
    if (r && r->kind == json::Value::Kind::String) response = std::string(text::trim(r->string));
  }
  if (response.empty()) return fail("Ollama로부터 빈 응답을 받았습니다.");
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return AiDiagnosis{model, std::move(response), static_cast<std::uint64_t>(elapsed.count())};
}

bool is_valid_model_name(std::string_view name) {
  // A leading "-" would reach the pull as an option of the ollama tool.
  if (name.empty() || name.front() == '-') return false;
  // Explicit ranges keep the test independent of the locale and refuse every byte of a non-ASCII
  // character. "llama3:8b" passes, "llama3 8b" does not.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ':' || c == '/';
  });
}

// Inserts the name twice without escaping, once inside a single-quoted text and once as a bare
// argument, so the caller must have passed it through is_valid_model_name. -NoExit keeps the
// window open once the pull ends.
std::string pull_window_parameters(std::string_view model) {
  return fmt::format(
      "-NoExit -Command \"Write-Host '=== ZOV_AVODUZ: Ollama 로컬 모델 다운로드 ({}) ===' -ForegroundColor Cyan; "
      "ollama pull {}\"",
      model, model);
}

Result<std::string> launch_ollama_pull(std::string_view model_in, const ShellExecuteFn& shell) {
  const std::string model(text::trim(model_in));
  if (!is_valid_model_name(model)) return fail("올바르지 않은 모델 이름입니다.");
  auto started = shell("open", "powershell.exe", pull_window_parameters(model));
  if (!started) return fail(fmt::format("모델 다운로드 창 실행 실패: {}", started.error()));
  // Success means only that the window was opened; the pull's own outcome is not known here.
  return fmt::format("PowerShell 창에서 '{}' 다운로드를 시작했습니다. 완료 후 '연결 확인'을 눌러주세요.", model);
}

}  // namespace zov::ai
