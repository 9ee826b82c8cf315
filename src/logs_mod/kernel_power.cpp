// Kernel-Power 41: one incident per event, the look-back before the newest
// incidents, the crash-control and fast-startup flags, and the verdict.
#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "logs_mod/log_analysis.hpp"

namespace zov::logs {
namespace {

// The pointer leads into `ev` and is valid only while that event lives unchanged. Null means the
// name is absent, which differs from a present but empty value.
const std::string* named(const ParsedEvent& ev, const std::string& name) {
  auto it = ev.event_data.find(name);
  return it == ev.event_data.end() ? nullptr : &it->second;
}

// The HiddenBsod text still holds its "{}". classify_kernel_power_41 formats that label itself
// with the code and calls this for the other three classes only.
std::string_view label_of(IncidentClassification c) {
  switch (c) {
    case IncidentClassification::HiddenBsod: return "숨겨진 BSOD ({})";
    case IncidentClassification::ForcedPowerButton: return "전원 버튼 강제 종료";
    case IncidentClassification::SleepTransitionCrash: return "절전/빠른 시작 전환 오류";
    case IncidentClassification::HardwarePowerCut: return "하드웨어 돌연사 (무덤프 전원 차단)";
  }
  return "";
}

bool is_long_press(const std::string& v) {
  if (v.size() == 4 && text::iequals_ascii(v, "true")) return true;
  return text::trim(v) == "1";
}

// The first `n` code points of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it, so no character
  // is split: the first 1 of a text of two three-byte characters is 3 bytes long.
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return std::string(s.substr(0, i));
}

bool char_boundary(std::string_view s, std::size_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// Year 1 to 9999 in milliseconds since the epoch.
constexpr std::int64_t kMinMs = -62135596800000;
constexpr std::int64_t kMaxMs = 253402300799999;

// Describes the newest readable System event shortly before an incident as "time [provider #id]
// (detail)". An incident without a time, a failed query and an empty window all give none, and
// none of them adds a warning.
std::optional<std::string> look_back(const Incident& incident) {
  if (incident.timestamp_ms < 1) return std::nullopt;
  // The window runs from 15 minutes to 15 seconds before the incident, so events logged in the
  // last 15 seconds are left out. An incident at 1,000,000 ms is searched from 100,000 to 985,000.
  const std::int64_t from = incident.timestamp_ms - 900000;
  const std::int64_t to = incident.timestamp_ms - 15000;
  if (from < kMinMs || to > kMaxMs) return std::nullopt;
  const auto from_text = timeutil::rfc3339_utc_millis_of(from);
  const auto to_text = timeutil::rfc3339_utc_millis_of(to);
  if (!from_text || !to_text) return std::nullopt;
  const std::string query =
      fmt::format("*[System[TimeCreated[@SystemTime >= '{}' and @SystemTime <= '{}']]]", *from_text, *to_text);
  // Up to five events are fetched although one is reported, so that a text that does not parse can
  // be passed over for the next.
  auto texts = query_event_log("System", query, 5);
  if (!texts) return std::nullopt;
  for (const auto& t : texts.value()) {
    auto ev = parse_event_xml(t);
    if (!ev) continue;
    const std::string display = format_event_time(ev->time_created).display;
    std::string time = display;
    // A formatted time has its clock part at bytes 11 to 18. The display may instead be the raw
    // input, so the length and the character boundaries are checked before cutting; otherwise the
    // whole text is used.
    if (display.size() >= 19 && char_boundary(display, 11) && char_boundary(display, 19))
      time = display.substr(11, 8);
    std::string detail;
    for (const auto& v : ev->data_values) {
      if (text::trim(v).empty()) continue;
      detail = fmt::format(" ({})", first_chars(v, 60));
      break;
    }
    return fmt::format("{} [{} #{}]{}", time, ev->provider, ev->event_id, detail);
  }
  return std::nullopt;
}

}  // namespace

Incident classify_kernel_power_41(const ParsedEvent& ev) {
  Incident in;
  const auto t = format_event_time(ev.time_created);
  in.timestamp = t.display;
  in.timestamp_ms = t.ms;
  // A named code wins even when it does not parse: it then counts as 0, and the first positional
  // value is not tried.
  if (const auto* code = named(ev, "BugcheckCode"))
    in.bugcheck_code = parse_u32_dec_or_hex(*code);
  else if (!ev.data_values.empty())
    in.bugcheck_code = parse_u32_dec_or_hex(ev.data_values[0]);
  in.bugcheck_hex = in.bugcheck_code != 0 ? fmt::format("0x{:X}", in.bugcheck_code) : "0x0";
  // Position 0 is the bug check code, so parameter n is found at data_values[n]. Four entries are
  // added in all cases, "0x0" standing for an absent one, so index i holds parameter i + 1.
  for (std::size_t n = 1; n <= 4; ++n) {
    if (const auto* p = named(ev, fmt::format("BugcheckParameter{}", n)))
      in.bugcheck_params.push_back(*p);
    else if (ev.data_values.size() > n)
      in.bugcheck_params.push_back(ev.data_values[n]);
    else
      in.bugcheck_params.push_back("0x0");
  }
  // These three have no positional fallback; an event without named data leaves them at their
  // initial values.
  if (!ev.event_data.empty()) {
    if (const auto* s = named(ev, "SleepInProgress")) in.sleep_in_progress = parse_u32_dec_or_hex(*s);
    if (const auto* b = named(ev, "PowerButtonTimestamp")) in.power_button_timestamp = parse_u64_dec_or_hex(*b);
    if (const auto* l = named(ev, "LongPowerButtonPressDetected")) in.long_power_button = is_long_press(*l);
  }
  // The order sets the priority. With code 159 (0x9F) and a power button time both present, the
  // incident is a HiddenBsod; a power cut is what remains when all the other signs are zero.
  if (in.bugcheck_code != 0)
    in.classification = IncidentClassification::HiddenBsod;
  else if (in.power_button_timestamp != 0 || in.long_power_button)
    in.classification = IncidentClassification::ForcedPowerButton;
  else if (in.sleep_in_progress != 0)
    in.classification = IncidentClassification::SleepTransitionCrash;
  else
    in.classification = IncidentClassification::HardwarePowerCut;
  in.classification_label = in.classification == IncidentClassification::HiddenBsod
                                ? fmt::format("숨겨진 BSOD ({})", in.bugcheck_hex)
                                : std::string(label_of(in.classification));
  return in;
}

// The gravest finding decides, not the most frequent: with three incidents, one power cut and two
// hidden BSODs, the verdict is Critical and speaks of the one cut.
void set_verdict(SuddenRebootStats& s, std::uint32_t days) {
  if (s.silent_power_cut_count > 0) {
    s.verdict_level = VerdictLevel::Critical;
    s.verdict_title = fmt::format("하드웨어 돌연사(무덤프 전원 차단) {}회 감지", s.silent_power_cut_count);
    s.verdict_summary = fmt::format(
        "Kernel-Power 41 {}회 중 {}회가 BugcheckCode=0 · 전원버튼=0으로 기록되어, Windows가 블루스크린/덤프를 쓸 틈도 "
        "없이 즉시 전원이 끊기거나 리셋되었습니다. 아래 '1초 블랙박스 레코더'를 켜두면 다음 재부팅 직전 1초의 "
        "온도·GPU 전력·부하 데이터를 확보할 수 있습니다.",
        s.kp41_count, s.silent_power_cut_count);
  } else if (s.hidden_bsod_count > 0) {
    s.verdict_level = VerdictLevel::Warning;
    s.verdict_title = fmt::format("자동 재부팅으로 숨겨진 BSOD {}회 감지", s.hidden_bsod_count);
    s.verdict_summary =
        "Kernel-Power 41 내부에 0이 아닌 BugcheckCode가 기록되었습니다. 'BSOD 자동 재부팅 끄기'를 적용하면 정지 "
        "코드를 화면에서 확인할 수 있습니다.";
  } else if (s.kp41_count > 0) {
    // Reached only when no incident is a power cut or a hidden BSOD, so the ones counted here are
    // forced power-offs or sleep transitions.
    s.verdict_level = VerdictLevel::Warning;
    s.verdict_title = fmt::format("비정상 종료 / 절전 전환 충돌 {}회 감지", s.kp41_count);
    s.verdict_summary = "전원 버튼 강제 종료 또는 절전/빠른 시작 전환 중 비정상 종료가 기록되었습니다.";
  } else {
    s.verdict_level = VerdictLevel::Clean;
    s.verdict_title = "비정상 돌연사 재부팅 없음";
    s.verdict_summary = fmt::format("최근 {}일간 Kernel-Power 41 비정상 전원 차단 기록이 발견되지 않았습니다.", days);
  }
}

SuddenRebootStats complete_sudden_reboot_stats(std::vector<Incident> incidents, std::uint32_t days,
                                               const SystemCounters& counters) {
  // Sorting has to come before the look-back, which is limited to the first five incidents because
  // each one may cost an event-log query.
  std::stable_sort(incidents.begin(), incidents.end(),
                   [](const Incident& a, const Incident& b) { return a.timestamp_ms > b.timestamp_ms; });
  for (std::size_t i = 0; i < incidents.size() && i < 5; ++i) incidents[i].last_active_event = look_back(incidents[i]);
  SuddenRebootStats s;
  for (const auto& in : incidents) {
    if (in.classification == IncidentClassification::HardwarePowerCut) ++s.silent_power_cut_count;
    if (in.classification == IncidentClassification::HiddenBsod) ++s.hidden_bsod_count;
  }
  // Taken while `incidents` still holds its elements; the vector is moved into the result at the
  // end.
  s.kp41_count = static_cast<std::uint32_t>(incidents.size());
  // Both registry flags stay optional: none means the value could not be read as a REG_DWORD,
  // which is not the same as false.
  s.auto_reboot_enabled = reg_read_dword_path("HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot");
  s.fast_startup_enabled =
      reg_read_dword_path("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "HiberbootEnabled");
  s.dump_creation_failures = counters.dump_creation_failures;
  s.bad_block_events = counters.bad_block_events;
  s.gpu_tdr_events = counters.gpu_tdr_events;
  set_verdict(s, days);
  s.incidents = std::move(incidents);
  return s;
}

}  // namespace zov::logs
