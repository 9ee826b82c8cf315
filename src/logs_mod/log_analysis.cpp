// The analysis pipeline: query, parse, classify, cut off, sort, count, rank,
// complete the sudden-reboot statistics, list dumps, recommend.
#include "logs_mod/log_analysis.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "platform/clock.hpp"
#include "platform/thread_priority.hpp"

namespace zov::logs {
namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kDayMs = 86'400'000;

// Points into the event's own map, so the event must outlive the use of the pointer. Null means
// the name is absent.
const std::string* named(const ParsedEvent& ev, const std::string& name) {
  auto it = ev.event_data.find(name);
  return it == ev.event_data.end() ? nullptr : &it->second;
}

// The match is case-sensitive, so callers lower-case the provider first and write the words in
// lower case.
bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::string kp41_summary(const Incident& in) {
  switch (in.classification) {
    case IncidentClassification::HiddenBsod:
      return fmt::format("숨겨진 BSOD 후 재부팅 (Kernel-Power 41 · Bugcheck {})", in.bugcheck_hex);
    case IncidentClassification::ForcedPowerButton: return "전원 버튼 강제 종료 후 재부팅 (Kernel-Power 41)";
    case IncidentClassification::SleepTransitionCrash: return "절전/빠른 시작 전환 중 비정상 종료 (Kernel-Power 41)";
    case IncidentClassification::HardwarePowerCut:
      return "하드웨어 돌연사 / 무덤프 즉시 전원 차단 (Kernel-Power 41 · BugcheckCode=0)";
  }
  return "";
}

// Fills what all events share and leaves category, severity and summary to the classifier. Event
// 41 with record 1234 and the prefix "sys" gets the id "sys-41-1234"; the prefix keeps equal
// numbers from the two channels apart.
TimelineEvent base_event(const ParsedEvent& ev, std::string_view prefix, std::string_view channel) {
  TimelineEvent t;
  t.id = fmt::format("{}-{}-{}", prefix, ev.event_id, ev.record_id);
  t.channel = std::string(channel);
  t.event_id = ev.event_id;
  t.provider = ev.provider;
  const auto time = format_event_time(ev.time_created);
  t.timestamp = time.display;
  t.timestamp_ms = time.ms;
  t.level = ev.level;
  t.raw_details = raw_details(ev);
  return t;
}

// Overwrites all four fields, so leaving out `exc` clears an exception code set earlier.
void set(TimelineEvent& t, EventCategory c, Severity s, std::string summary,
         std::optional<std::string> exc = std::nullopt) {
  t.category = c;
  t.severity = s;
  t.summary = std::move(summary);
  t.exception_code = std::move(exc);
}

// A named value, else the value at `pos`, else none; an empty text counts as absent.
std::optional<std::string> named_or_at(const ParsedEvent& ev, const std::string& name, std::size_t pos) {
  // A name that is present but empty ends the search with none; the value at the position is not
  // tried.
  if (const auto* v = named(ev, name)) {
    if (v->empty()) return std::nullopt;
    return *v;
  }
  if (ev.data_values.size() > pos && !ev.data_values[pos].empty()) return ev.data_values[pos];
  return std::nullopt;
}

// The first of these named values present, else the first value, else `absent`.
std::string first_named(const ParsedEvent& ev, std::initializer_list<const char*> names, std::string_view absent) {
  // Unlike named_or_at, this returns a named value even when it is empty.
  for (const char* n : names)
    if (const auto* v = named(ev, n)) return *v;
  if (!ev.data_values.empty()) return ev.data_values[0];
  return std::string(absent);
}

void kernel_power_41(TimelineEvent& t, const ParsedEvent& ev) {
  // Uses the same function as the incident list, so the timeline entry and the incident statistics
  // agree on the class of an event.
  const Incident in = classify_kernel_power_41(ev);
  set(t, EventCategory::Bsod, Severity::Critical, kp41_summary(in),
      in.bugcheck_code != 0 ? std::optional<std::string>(in.bugcheck_hex) : std::nullopt);
}

void bugcheck_report(TimelineEvent& t, const ParsedEvent& ev) {
  // The fallback text goes into exception_code as well as the summary when the event carries no
  // data.
  std::string code = first_named(ev, {"BugcheckCode", "param1"}, "코드 미상");
  set(t, EventCategory::Bsod, Severity::Critical, fmt::format("블루스크린(BSOD) 발생 — Stop Code: {}", code), code);
}

// The event parameter is unused but must stay, since the rule table calls every handler through
// one function pointer type.
void unexpected_shutdown(TimelineEvent& t, const ParsedEvent&) {
  set(t, EventCategory::Bsod, Severity::Critical, "예기치 않은 시스템 종료 기록 (Event 6008)");
}

void dump_not_written(TimelineEvent& t, const ParsedEvent& ev) {
  set(t, EventCategory::Bsod, Severity::Critical,
      fmt::format("크래시 덤프 파일 생성 실패 (volmgr ID {}) — 저장장치/페이지파일 점검 필요", ev.event_id));
}

void hardware_error(TimelineEvent& t, const ParsedEvent& ev) {
  set(t, EventCategory::Hardware, Severity::Critical,
      fmt::format("WHEA 하드웨어 오류 경고 (CPU/RAM/PCIe — ID {})", ev.event_id));
}

void thermal_shutdown(TimelineEvent& t, const ParsedEvent&) {
  set(t, EventCategory::Hardware, Severity::Critical, "과열로 인한 시스템 종료 발생 (Kernel-Thermal ID 86)");
}

void storage_error(TimelineEvent& t, const ParsedEvent& ev) {
  set(t, EventCategory::Storage, Severity::Warning,
      fmt::format("디스크/SSD 응답 지연 또는 I/O 오류 ({} ID {})", ev.provider, ev.event_id));
}

void display_reset(TimelineEvent& t, const ParsedEvent& ev) {
  set(t, EventCategory::GpuReset, Severity::Warning,
      fmt::format("그래픽 드라이버 응답 중지 후 복구 (TDR 4101): {}",
                  ev.data_values.empty() ? std::string("디스플레이 드라이버") : ev.data_values[0]));
}

void service_stop(TimelineEvent& t, const ParsedEvent& ev) {
  // The service name is stored in exception_code too, so that field does not hold an error code
  // for every category.
  std::string name = first_named(ev, {"param1"}, "백그라운드 서비스");
  set(t, EventCategory::Service, Severity::Warning, fmt::format("Windows 서비스 예기치 않게 종료: {}", name), name);
}

// A System event is classified by the first rule whose ids hold its id and
// whose words (none: any provider) one is found in the lower-cased provider;
// an event no rule takes is a plain system event.
struct SystemRule {
  // An initializer_list does not own its elements. This works for the static table below, whose
  // brace initialisation keeps the element arrays alive as long as the table; a rule copied out of
  // a local one would be left dangling.
  std::initializer_list<std::uint32_t> ids;
  std::initializer_list<std::string_view> providers;
  void (*apply)(TimelineEvent&, const ParsedEvent&);
};

// ID 46 stands in two rules, and the provider words tell them apart: from volmgr it is a failed
// dump, from a WHEA provider a hardware error. When adding a rule, check for shared ids, because
// the first match wins.
const SystemRule kSystemRules[] = {
    {{41}, {"kernel-power"}, kernel_power_41},
    {{1001}, {"bugcheck", "wer"}, bugcheck_report},
    {{6008}, {}, unexpected_shutdown},
    {{46, 161}, {"volmgr"}, dump_not_written},
    {{1, 17, 18, 19, 20, 46, 47}, {"whea"}, hardware_error},
    {{86}, {"thermal"}, thermal_shutdown},
    {{7, 51, 55, 129, 153}, {"disk", "stornvme", "storahci", "ntfs"}, storage_error},
    {{4101}, {}, display_reset},
    {{7031, 7034}, {}, service_stop},
};

// "{prefix}&lt;= {window}" selects of the structured System query.
const char* const kSystemSelects[] = {
    "(Provider[@Name='Microsoft-Windows-Kernel-Power'] and EventID=41) or "
    "((Provider[@Name='Microsoft-Windows-WER-SystemErrorReporting'] or Provider[@Name='BugCheck']) and EventID=1001) "
    "or (Provider[@Name='EventLog'] and EventID=6008)",
    "(Provider[@Name='volmgr'] and (EventID=46 or EventID=161)) or "
    "(Provider[@Name='Microsoft-Windows-Kernel-Thermal'] and EventID=86) or (Provider[@Name='Display'] and EventID=4101)",
    "Provider[@Name='Microsoft-Windows-WHEA-Logger'] and (EventID=1 or EventID=17 or EventID=18 or EventID=19 or "
    "EventID=20 or EventID=46 or EventID=47)",
    "(Provider[@Name='disk'] or Provider[@Name='stornvme'] or Provider[@Name='storahci'] or Provider[@Name='Ntfs']) "
    "and (EventID=7 or EventID=51 or EventID=55 or EventID=129 or EventID=153)",
    "Provider[@Name='Service Control Manager'] and (EventID=7031 or EventID=7034)",
};

}  // namespace

// 0 becomes 1 and 365 becomes 90, so the window is never empty.
std::uint32_t clamp_days(std::uint32_t days) { return std::clamp<std::uint32_t>(days, 1, 90); }

// Builds an XML query document with one Select per group of providers, each limited to the same
// window. The comparison is written "&lt;=" because a bare "<" would break the XML.
std::string system_query(std::uint64_t window_ms) {
  std::string q = "<QueryList><Query Id=\"0\" Path=\"System\">";
  // The parentheses around the inserted text are needed: "and" binds tighter than "or", so without
  // them the time limit would apply only to the last alternative of a select.
  for (const char* s : kSystemSelects)
    q += fmt::format("<Select Path=\"System\">*[System[({}) and TimeCreated[timediff(@SystemTime) &lt;= {}]]]</Select>",
                     s, window_ms);
  q += "</Query></QueryList>";
  return q;
}

// This is a bare XPath expression and not an XML document, hence the plain "<=". The two provider
// conditions are grouped so that the time limit covers both.
std::string application_query(std::uint64_t window_ms) {
  return fmt::format(
      "*[System[((Provider[@Name='Application Error'] and EventID=1000) or (Provider[@Name='Application Hang'] and "
      "EventID=1002)) and TimeCreated[timediff(@SystemTime) <= {}]]]",
      window_ms);
}

// Named data is preferred and comes out in name order, because the map is sorted: "A=1, B=2". Once
// one value has a name, unnamed ones are left out. Without names the values keep their event
// order: "x | y".
std::string raw_details(const ParsedEvent& ev) {
  std::string out;
  if (!ev.event_data.empty()) {
    for (const auto& [k, v] : ev.event_data) {
      if (!out.empty()) out += ", ";
      out += fmt::format("{}={}", k, v);
    }
    return out;
  }
  for (const auto& v : ev.data_values) {
    if (!out.empty()) out += " | ";
    out += v;
  }
  return out;
}

TimelineEvent classify_system_event(const ParsedEvent& ev) {
  TimelineEvent t = base_event(ev, "sys", "System");
  const std::string provider = text::unicode_lower(ev.provider);
  for (const auto& rule : kSystemRules) {
    // A matching id with the wrong provider does not end the search: a WHEA event 46 fails the
    // volmgr rule and is taken by the hardware rule after it.
    if (std::find(rule.ids.begin(), rule.ids.end(), ev.event_id) == rule.ids.end()) continue;
    const bool from_provider = rule.providers.size() == 0 ||
                               std::any_of(rule.providers.begin(), rule.providers.end(),
                                           [&](std::string_view w) { return contains(provider, w); });
    if (!from_provider) continue;
    rule.apply(t, ev);
    return t;
  }
  set(t, EventCategory::Service, Severity::Info, fmt::format("시스템 이벤트 ({} ID {})", ev.provider, ev.event_id));
  return t;
}

// Every id other than 1000 is treated as a hang, so the caller must let only 1000 and 1002
// through.
TimelineEvent classify_application_event(const ParsedEvent& ev) {
  TimelineEvent t = base_event(ev, "app", "Application");
  t.app_name = named_or_at(ev, "AppName", 0);
  const std::string shown = t.app_name.value_or("알 수 없는 앱");
  if (ev.event_id == 1000) {
    t.category = EventCategory::AppCrash;
    t.severity = Severity::Critical;
    // The numbers are the positions used when the event has no named data: 0 for the application,
    // 3 for the module, 6 for the exception code.
    t.faulting_module = named_or_at(ev, "ModuleName", 3);
    t.exception_code = named_or_at(ev, "ExceptionCode", 6);
    t.summary = fmt::format("앱 강제 종료(충돌): {} — 오류 모듈: {}", shown, t.faulting_module.value_or("모듈 미상"));
  } else {
    t.category = EventCategory::AppHang;
    t.severity = Severity::Warning;
    std::string suffix;
    // Read by position only, and left out of the summary when the event has fewer than five
    // values.
    if (ev.data_values.size() >= 5 && !ev.data_values[4].empty()) suffix = fmt::format(" ({})", ev.data_values[4]);
    t.summary = fmt::format("앱 응답 없음(먹통): {}{}", shown, suffix);
  }
  return t;
}

void sort_timeline(std::vector<TimelineEvent>& timeline) {
  std::stable_sort(timeline.begin(), timeline.end(), [](const TimelineEvent& a, const TimelineEvent& b) {
    // A time of 0 means unreadable, and such events go last. The separate test is needed because
    // times before 1970 are negative and would otherwise sort below the unreadable ones. Two
    // undated events keep their order.
    if ((a.timestamp_ms == 0) != (b.timestamp_ms == 0)) return b.timestamp_ms == 0;
    return a.timestamp_ms > b.timestamp_ms;
  });
}

// Storage, hardware and display-reset events add up to one precursor count, while service events
// are in none of the counts. There is no default case, so a compiler can warn when a new category
// is not handled here.
TimelineCounts count_timeline(const std::vector<TimelineEvent>& timeline) {
  TimelineCounts c;
  for (const auto& e : timeline) {
    switch (e.category) {
      case EventCategory::Bsod: ++c.bsod; break;
      case EventCategory::Storage:
      case EventCategory::Hardware:
      case EventCategory::GpuReset: ++c.precursor; break;
      case EventCategory::AppHang: ++c.app_hang; break;
      case EventCategory::AppCrash: ++c.app_crash; break;
      case EventCategory::Service: break;
    }
  }
  return c;
}

// Groups hangs and crashes by exact application name, so two spellings that differ in case are two
// entries. Events without a name are passed over.
std::vector<AppRanking> rank_applications(const std::vector<TimelineEvent>& timeline) {
  struct AppTally {
    std::string latest_text;
    std::int64_t latest_ms = 0;
    std::map<std::string, std::uint32_t> modules;
    std::uint32_t hangs = 0, crashes = 0;
  };
  std::map<std::string, AppTally> tallies;
  for (const auto& e : timeline) {
    if (e.category != EventCategory::AppHang && e.category != EventCategory::AppCrash) continue;
    if (!e.app_name) continue;
    auto [it, fresh] = tallies.try_emplace(*e.app_name);
    AppTally& t = it->second;
    // The first event sets the starting time text. Without this, an application with undated
    // events only would show no time, since 0 > 0 never replaces it below.
    if (fresh) {
      t.latest_text = e.timestamp;
      t.latest_ms = e.timestamp_ms;
    }
    if (e.category == EventCategory::AppHang) {
      ++t.hangs;
    } else {
      ++t.crashes;
      if (e.faulting_module) ++t.modules[*e.faulting_module];
    }
    if (e.timestamp_ms > t.latest_ms) {
      t.latest_text = e.timestamp;
      t.latest_ms = e.timestamp_ms;
    }
  }
  std::vector<AppRanking> out;
  for (const auto& [name, t] : tallies) {
    AppRanking r;
    r.app_name = name;
    r.hang_count = t.hangs;
    r.crash_count = t.crashes;
    r.total_count = t.hangs + t.crashes;
    std::uint32_t best = 0;
    // Only a strictly higher count replaces the choice, so on a tie the module first in name order
    // stays: with a.dll and b.dll at 2 each, a.dll is taken. An application without a known
    // faulting module gets no top module.
    for (const auto& [module, n] : t.modules)
      if (n > best) {
        best = n;
        r.top_module = module;
      }
    r.latest_timestamp = t.latest_text;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const AppRanking& a, const AppRanking& b) {
    if (a.total_count != b.total_count) return a.total_count > b.total_count;
    // Comparing the texts gives time order for formatted times, since they run from year to second
    // with fixed widths.
    return a.latest_timestamp > b.latest_timestamp;
  });
  // Cut after sorting, so the applications with the most events are the ones that remain.
  if (out.size() > 20) out.resize(20);
  return out;
}

// Runs the whole analysis on the calling thread. A channel that cannot be queried adds a warning
// and the rest goes on, so the result may cover one channel only, or none.
LogAnalysis analyze_event_logs(std::uint32_t requested_days) {
  platform::lower_current_thread_priority();
  LogAnalysis a;
  a.days = clamp_days(requested_days);
  if (auto bad_clock = platform::clock_setting_error()) a.warnings.push_back(*bad_clock);
  // Widened to 64 bits before the multiplication. Seven days give 604,800,000 ms, but 90 days give
  // 7,776,000,000, which no longer fits in 32 bits.
  const std::uint64_t window = static_cast<std::uint64_t>(a.days) * kDayMs;
  const std::int64_t now = timeutil::unix_millis(platform::clock().now());
  const std::int64_t cutoff = now - static_cast<std::int64_t>(window);
  // The window is the last days up to now: an event dated before it, or
  // after now (a clock set wrong, a damaged record), counts nowhere.
  auto kept = [&](const TimelineEvent& t) {
    // Events with an unreadable time are kept, because 0 says nothing about when they happened;
    // the sort puts them at the end.
    return t.timestamp_ms == 0 || (t.timestamp_ms >= cutoff && t.timestamp_ms <= now);
  };

  std::vector<Incident> incidents;
  SystemCounters counters;
  std::uint32_t unreadable = 0;
  // `unreadable` is shared by both queries. Each successful query sets it anew, and it is read
  // only in the success branch, so the count of one channel is not reported for the other.
  if (auto sys = query_event_log("System", system_query(window), 300, &unreadable); !sys) {
    a.warnings.push_back(sys.error());
  } else {
    if (auto w = unreadable_events_warning("System", unreadable)) a.warnings.push_back(std::move(*w));
    for (const auto& text : sys.value()) {
      auto ev = parse_event_xml(text);
      if (!ev) continue;
      TimelineEvent t = classify_system_event(*ev);
      // This check stands before the counters and the incident list, so that they and the timeline
      // cover the same events.
      if (!kept(t)) continue;
      const std::string p = text::unicode_lower(ev->provider);
      // The counters are narrower than the timeline rules: a disk event with ID 7 is counted as a
      // bad block, while one with ID 51 appears in the timeline only. Whatever branch is taken,
      // the event is added to the timeline below.
      if (ev->event_id == 41 && contains(p, "kernel-power"))
        incidents.push_back(classify_kernel_power_41(*ev));
      else if ((ev->event_id == 46 || ev->event_id == 161) && contains(p, "volmgr"))
        ++counters.dump_creation_failures;
      else if (ev->event_id == 7 && contains(p, "disk"))
        ++counters.bad_block_events;
      else if (ev->event_id == 4101)
        ++counters.gpu_tdr_events;
      a.timeline.push_back(std::move(t));
    }
  }
  if (auto app = query_event_log("Application", application_query(window), 300, &unreadable); !app) {
    a.warnings.push_back(app.error());
  } else {
    if (auto w = unreadable_events_warning("Application", unreadable)) a.warnings.push_back(std::move(*w));
    for (const auto& text : app.value()) {
      auto ev = parse_event_xml(text);
      // The id is checked again after the query because classify_application_event would call any
      // other id a hang.
      if (!ev || (ev->event_id != 1000 && ev->event_id != 1002)) continue;
      TimelineEvent t = classify_application_event(*ev);
      if (kept(t)) a.timeline.push_back(std::move(t));
    }
  }

  // Sorted before the ranking, which takes its starting time for an application from the first
  // event it meets, here the newest one.
  sort_timeline(a.timeline);
  const auto counts = count_timeline(a.timeline);
  a.bsod_count = counts.bsod;
  a.app_hang_count = counts.app_hang;
  a.app_crash_count = counts.app_crash;
  a.precursor_count = counts.precursor;
  a.app_rankings = rank_applications(a.timeline);
  // `incidents` is handed over and must not be used afterwards. This step also does further
  // event-log queries and registry reads of its own.
  a.sudden_reboot = complete_sudden_reboot_stats(std::move(incidents), a.days, counters);
  auto dumps = list_dump_listing();
  // Only the file list is moved out; the kernel dump count in `dumps` is still valid and is used
  // for the recommendations.
  a.minidumps = std::move(dumps.files);
  // Comes last because it reads the sorted timeline, the rankings and the finished reboot
  // statistics.
  a.recommendations =
      build_log_recommendations(a.days, a.timeline, a.app_rankings, dumps.kernel_dumps, a.sudden_reboot);
  return a;
}

}  // namespace zov::logs
