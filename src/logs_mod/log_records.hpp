// The records of the event-log analysis, as the front end, the reports and
// the AI diagnosis read them (keys in declaration order).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/record.hpp"

namespace zov::logs {

// Holds the results of the log analysis as plain data and ties each member to the key it is
// written under. LogAnalysis is the root and nests the reboot statistics with their incidents, the
// rankings, the dump files, the recommendations and the timeline. Each record's fields() returns a
// table of keys and member pointers, so one list describes the whole record. Enums travel as text:
// the enum_names overloads list the names, to_text picks one by position, and the Codec at the end
// uses the same lists for writing and reading. Enumerators and names must therefore change
// together.
enum class EventCategory { Bsod, Hardware, Storage, GpuReset, Service, AppCrash, AppHang };
enum class Severity { Critical, Warning, Info };
enum class IncidentClassification { HiddenBsod, ForcedPowerButton, SleepTransitionCrash, HardwarePowerCut };
enum class VerdictLevel { Critical, Warning, Clean };

// The unnamed parameter only selects the overload; its value is ignored. Position is the sole link
// to the enumerator: GpuReset is 3 and "gpu_reset" stands at index 3. The array size is fixed, so
// leaving a name out still compiles, shifts the names behind the gap and leaves an empty one at
// the end.
constexpr std::array<std::string_view, 7> enum_names(EventCategory) {
  return {"bsod", "hardware", "storage", "gpu_reset", "service", "app_crash", "app_hang"};
}
constexpr std::array<std::string_view, 3> enum_names(Severity) { return {"critical", "warning", "info"}; }
constexpr std::array<std::string_view, 4> enum_names(IncidentClassification) {
  return {"hidden_bsod", "forced_power_button", "sleep_transition_crash", "hardware_power_cut"};
}
constexpr std::array<std::string_view, 3> enum_names(VerdictLevel) { return {"critical", "warning", "clean"}; }

// Uses the enumerator's number as an index without a range check, so the value must be a declared
// enumerator. The array is a temporary, but the returned view points at a string literal and stays
// valid after the call.
template <class E>
std::string_view to_text(E value) {
  return enum_names(E{})[static_cast<std::size_t>(value)];
}

struct TimelineEvent {
  std::string id;
  std::string channel;
  std::uint32_t event_id = 0;
  std::string provider;
  std::string timestamp;
  // Ordering key of the timeline. 0 means the time could not be read, and such entries are sorted
  // last.
  std::int64_t timestamp_ms = 0;
  std::uint8_t level = 0;
  EventCategory category = EventCategory::Service;
  Severity severity = Severity::Info;
  std::string summary;
  std::optional<std::string> app_name;
  std::optional<std::string> faulting_module;
  // Carries more than exception codes: the recommendations read the stop code from it for
  // blue-screen reports (1001) and the service name for service stops (7031 and 7034). Check
  // category and event_id before interpreting it.
  std::optional<std::string> exception_code;
  std::string raw_details;
  // The keys are spelled separately from the members, so renaming a member leaves the output
  // unchanged, while editing a key changes what readers of the record must look for. A new member
  // stays out of the table until it is added here.
  static constexpr auto fields() {
    using R = TimelineEvent;
    return rec::table("TimelineEvent", rec::field("id", &R::id), rec::field("channel", &R::channel),
                      rec::field("eventId", &R::event_id), rec::field("provider", &R::provider),
                      rec::field("timestamp", &R::timestamp), rec::field("timestampMs", &R::timestamp_ms),
                      rec::field("level", &R::level), rec::field("category", &R::category),
                      rec::field("severity", &R::severity), rec::field("summary", &R::summary),
                      rec::field("appName", &R::app_name), rec::field("faultingModule", &R::faulting_module),
                      rec::field("exceptionCode", &R::exception_code), rec::field("rawDetails", &R::raw_details));
  }
};

struct AppRanking {
  std::string app_name;
  std::uint32_t hang_count = 0;
  std::uint32_t crash_count = 0;
  std::uint32_t total_count = 0;
  // None when no module is known. The recommendations treat none and an empty text alike and then
  // give the advice for a hanging application.
  std::optional<std::string> top_module;
  std::string latest_timestamp;
  static constexpr auto fields() {
    using R = AppRanking;
    return rec::table("AppRanking", rec::field("appName", &R::app_name), rec::field("hangCount", &R::hang_count),
                      rec::field("crashCount", &R::crash_count), rec::field("totalCount", &R::total_count),
                      rec::field("topModule", &R::top_module), rec::field("latestTimestamp", &R::latest_timestamp));
  }
};

struct Incident {
  std::string timestamp;
  std::int64_t timestamp_ms = 0;
  std::uint32_t bugcheck_code = 0;
  // The default agrees with bugcheck_code 0, so an untouched incident is consistent in both forms.
  std::string bugcheck_hex = "0x0";
  std::vector<std::string> bugcheck_params;
  std::uint32_t sleep_in_progress = 0;
  std::uint64_t power_button_timestamp = 0;
  bool long_power_button = false;
  IncidentClassification classification = IncidentClassification::HardwarePowerCut;
  std::string classification_label;
  std::optional<std::string> last_active_event;
  static constexpr auto fields() {
    using R = Incident;
    return rec::table("Incident", rec::field("timestamp", &R::timestamp), rec::field("timestampMs", &R::timestamp_ms),
                      rec::field("bugcheckCode", &R::bugcheck_code), rec::field("bugcheckHex", &R::bugcheck_hex),
                      rec::field("bugcheckParams", &R::bugcheck_params),
                      rec::field("sleepInProgress", &R::sleep_in_progress),
                      rec::field("powerButtonTimestamp", &R::power_button_timestamp),
                      rec::field("longPowerButton", &R::long_power_button),
                      rec::field("classification", &R::classification),
                      rec::field("classificationLabel", &R::classification_label),
                      rec::field("lastActiveEvent", &R::last_active_event));
  }
};

struct SuddenRebootStats {
  std::uint32_t kp41_count = 0;
  // A value above 0 is what triggers the power-cut recommendation, provided that no blue-screen
  // recommendation takes precedence.
  std::uint32_t silent_power_cut_count = 0;
  std::uint32_t hidden_bsod_count = 0;
  // Three states: on, off and unknown. Unknown must stay apart from off, because the advice names
  // a flag as a possible cause only when it is known to be on.
  std::optional<bool> auto_reboot_enabled;
  std::optional<bool> fast_startup_enabled;
  std::uint32_t dump_creation_failures = 0;
  std::uint32_t bad_block_events = 0;
  std::uint32_t gpu_tdr_events = 0;
  VerdictLevel verdict_level = VerdictLevel::Clean;
  std::string verdict_title;
  std::string verdict_summary;
  std::vector<Incident> incidents;
  static constexpr auto fields() {
    using R = SuddenRebootStats;
    return rec::table("SuddenRebootStats", rec::field("kp41Count", &R::kp41_count),
                      rec::field("silentPowerCutCount", &R::silent_power_cut_count),
                      rec::field("hiddenBsodCount", &R::hidden_bsod_count),
                      rec::field("autoRebootEnabled", &R::auto_reboot_enabled),
                      rec::field("fastStartupEnabled", &R::fast_startup_enabled),
                      rec::field("dumpCreationFailures", &R::dump_creation_failures),
                      rec::field("badBlockEvents", &R::bad_block_events),
                      rec::field("gpuTdrEvents", &R::gpu_tdr_events), rec::field("verdictLevel", &R::verdict_level),
                      rec::field("verdictTitle", &R::verdict_title),
                      rec::field("verdictSummary", &R::verdict_summary), rec::field("incidents", &R::incidents));
  }
};

struct Recommendation {
  std::string id;
  Severity severity = Severity::Info;
  EventCategory category = EventCategory::Service;
  std::string title;
  std::string cause_summary;
  std::string evidence;
  std::vector<std::string> steps;
  std::vector<std::string> commands;
  // A tab identifier such as "memtest" or "cleaner"; none when the advice points to no tab.
  std::optional<std::string> suggested_tab;
  // Names a repair such as "sfc_scan" or "chkdsk_scan". It is independent of commands: a record
  // can list commands and still have no action here.
  std::optional<std::string> repair_action_id;
  static constexpr auto fields() {
    using R = Recommendation;
    return rec::table("Recommendation", rec::field("id", &R::id), rec::field("severity", &R::severity),
                      rec::field("category", &R::category), rec::field("title", &R::title),
                      rec::field("causeSummary", &R::cause_summary), rec::field("evidence", &R::evidence),
                      rec::field("steps", &R::steps), rec::field("commands", &R::commands),
                      rec::field("suggestedTab", &R::suggested_tab),
                      rec::field("repairActionId", &R::repair_action_id));
  }
};

struct MinidumpFile {
  std::string file_name;
  std::string path;
  std::string modified;
  std::uint64_t size_bytes = 0;
  static constexpr auto fields() {
    using R = MinidumpFile;
    return rec::table("MinidumpFile", rec::field("fileName", &R::file_name), rec::field("path", &R::path),
                      rec::field("modified", &R::modified), rec::field("sizeBytes", &R::size_bytes));
  }
};

struct LogAnalysis {
  std::uint32_t days = 0;
  std::uint32_t bsod_count = 0;
  std::uint32_t app_hang_count = 0;
  std::uint32_t app_crash_count = 0;
  std::uint32_t precursor_count = 0;
  SuddenRebootStats sudden_reboot;
  std::vector<AppRanking> app_rankings;
  // Lists application dumps next to the kernel ones, so its length is not the number of blue
  // screens; that number is counted separately as kernel_dumps.
  std::vector<MinidumpFile> minidumps;
  std::vector<Recommendation> recommendations;
  std::vector<TimelineEvent> timeline;
  // Failed queries are reported here instead of failing the analysis, so zero counts together with
  // a warning do not prove a quiet system.
  std::vector<std::string> warnings;
  static constexpr auto fields() {
    using R = LogAnalysis;
    return rec::table("LogAnalysis", rec::field("days", &R::days), rec::field("bsodCount", &R::bsod_count),
                      rec::field("appHangCount", &R::app_hang_count), rec::field("appCrashCount", &R::app_crash_count),
                      rec::field("precursorCount", &R::precursor_count), rec::field("suddenReboot", &R::sudden_reboot),
                      rec::field("appRankings", &R::app_rankings), rec::field("minidumps", &R::minidumps),
                      rec::field("recommendations", &R::recommendations), rec::field("timeline", &R::timeline),
                      rec::field("warnings", &R::warnings));
  }
};

}  // namespace zov::logs

namespace zov::rec {

// The analysis' enums are written as their lower-case names.
template <class E>
  requires requires(E e) { zov::logs::enum_names(e); }
// The constraint limits this codec to types that have an enum_names overload. The call in it is
// qualified, so the overload has to be declared above this point; one added in a later header
// would not be found.
struct Codec<E> {
  static json::Json write(E v) { return json::Json(std::string(zov::logs::to_text(v))); }
  static Result<E> read(const json::Value& v) {
    auto s = json::read_string(v);
    if (!s) return fail(s.error());
    // Searches the list that write takes its text from, so each written name reads back as the
    // same enumerator. The comparison is exact: "gpu_reset" gives index 3 and thus GpuReset, while
    // "GPU_RESET" matches nothing.
    const auto names = zov::logs::enum_names(E{});
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == s.value()) return static_cast<E>(i);
    // An unknown name is an error and does not fall back to the first enumerator, which would turn
    // it into a blue screen or a critical severity.
    return fail(fmt::format("unknown variant `{}`", s.value()));
  }
  static std::string kind() { return "string"; }
  // Exposes the complete list of accepted texts, from the same source as read and write.
  static constexpr auto values() { return zov::logs::enum_names(E{}); }
};

}  // namespace zov::rec
