// Reading the black box session files back: one file's summary and verdict,
// the list newest first, the recorder status with the newest suspected crash,
// one session's detail with its diagnosis notes, and clearing old sessions.
// No state of its own: every call reads the folder and the recorder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "monitor/sensors.hpp"

namespace zov::monitor {

inline constexpr std::string_view kVerdictRecording = "기록 중 (실시간 1초 저장)";
inline constexpr std::string_view kVerdictSuspectedCrash = "비정상 종료 의심 (#SESSION_END 미기록)";
inline constexpr std::string_view kVerdictClean = "정상 종료";
inline constexpr std::string_view kVerdictEmpty = "빈 세션";

struct BlackboxSessionSummary {
  std::string session_id;
  std::string file_path;
  std::string started_at = "-";
  std::string last_sample_at = "-";
  std::uint64_t sample_count = 0;
  bool cleanly_closed = false;
  bool suspected_crash = false;
  float max_cpu_pct = 0.0f;
  std::optional<float> max_thermal_c;
  std::optional<float> max_gpu_temp_c;
  std::optional<float> max_gpu_power_w;
  std::string verdict;

  static constexpr auto fields() {
    using R = BlackboxSessionSummary;
    return rec::table("BlackboxSessionSummary", rec::field("sessionId", &R::session_id),
                      rec::field("filePath", &R::file_path), rec::field("startedAt", &R::started_at),
                      rec::field("lastSampleAt", &R::last_sample_at), rec::field("sampleCount", &R::sample_count),
                      rec::field("cleanlyClosed", &R::cleanly_closed), rec::field("suspectedCrash", &R::suspected_crash),
                      rec::field("maxCpuPct", &R::max_cpu_pct), rec::field("maxThermalC", &R::max_thermal_c),
                      rec::field("maxGpuTempC", &R::max_gpu_temp_c), rec::field("maxGpuPowerW", &R::max_gpu_power_w),
                      rec::field("verdict", &R::verdict));
  }
};

struct BlackboxStatus {
  bool recording = false;
  std::optional<std::string> active_session_id;
  std::optional<std::string> active_file_path;
  std::uint64_t samples_written = 0;
  std::uint64_t elapsed_seconds = 0;
  std::string storage_dir;
  std::optional<LiveSensorSample> latest_sample;
  std::optional<BlackboxSessionSummary> unclosed_crash_session;

  static constexpr auto fields() {
    using R = BlackboxStatus;
    return rec::table("BlackboxStatus", rec::field("recording", &R::recording),
                      rec::field("activeSessionId", &R::active_session_id),
                      rec::field("activeFilePath", &R::active_file_path),
                      rec::field("samplesWritten", &R::samples_written),
                      rec::field("elapsedSeconds", &R::elapsed_seconds), rec::field("storageDir", &R::storage_dir),
                      rec::field("latestSample", &R::latest_sample),
                      rec::field("unclosedCrashSession", &R::unclosed_crash_session));
  }
};

struct BlackboxSessionDetail {
  BlackboxSessionSummary summary;
  std::vector<LiveSensorSample> tail_samples;
  std::vector<std::string> diagnosis_notes;

  static constexpr auto fields() {
    using R = BlackboxSessionDetail;
    return rec::table("BlackboxSessionDetail", rec::field("summary", &R::summary),
                      rec::field("tailSamples", &R::tail_samples),
                      rec::field("diagnosisNotes", &R::diagnosis_notes));
  }
};

// The file's content judged line by line: a trimmed "#SESSION_END" or
// "#SESSION_ROTATED" anywhere closes it cleanly; blank lines, other "#" lines,
// lines that are not valid UTF-8 and lines that are not samples are skipped
// one by one (none hides what follows it).
std::pair<BlackboxSessionSummary, std::vector<LiveSensorSample>> summarize_session_text(
    std::string_view session_id, std::string file_path, std::string_view content, bool active);

// None when the path has no stem or is not a regular file that can be
// opened. At most the last kSessionFileReadCap bytes are read. The session is
// active when it is `active_id` or another instance records it
// (session_is_live).
std::optional<std::pair<BlackboxSessionSummary, std::vector<LiveSensorSample>>> read_session_summary(
    const std::filesystem::path& path, const std::optional<std::string>& active_id);

// Every session file of the folder (is_session_entry), by sessionId
// descending (newest first).
std::vector<BlackboxSessionSummary> list_sessions(const BlackboxRecorder& recorder);
std::optional<BlackboxSessionSummary> find_flagged_session(const std::vector<BlackboxSessionSummary>& sessions);
BlackboxStatus blackbox_status(const BlackboxRecorder& recorder);

// The id trimmed, every trailing ".jsonl" removed, then [A-Za-z0-9_-]+; none otherwise.
std::optional<std::string> normalize_session_id(std::string_view id);
// The notes for a summary and its samples (oldest first), in their fixed order.
std::vector<std::string> diagnosis_notes(const BlackboxSessionSummary& summary,
                                         const std::vector<LiveSensorSample>& samples);
// The session file whose name is the id and ".jsonl" spelled exactly so (as
// the list shows it, on every system), or "블랙박스 세션을 찾을 수 없습니다:
// {id}"; a name held by something that is not a regular file gives
// "블랙박스 세션 파일이 비어 있거나 손상되었습니다.".
Result<BlackboxSessionDetail> read_session_detail(const BlackboxRecorder& recorder, std::string_view id);
// Deletes every session file but the active session's and those another
// instance records; answers how many went.
std::uint64_t clear_sessions(const BlackboxRecorder& recorder);

}  // namespace zov::monitor
