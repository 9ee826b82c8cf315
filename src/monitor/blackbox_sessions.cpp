/*
 * Turns session files back into summaries, verdicts and advice, and deletes them on request. List,
 * status and detail share one path: see whether the writer's lock is held, read a bounded part of
 * the file, parse its lines, then judge. Nothing is cached, so a list or status request reads the
 * session files anew. A session still being recorded is reported as such rather than as a crash,
 * and clearing leaves it alone. The recorder is only asked for its state here, never changed.
 */
#include "monitor/blackbox_sessions.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "monitor/blackbox_files.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::monitor {

namespace fs = std::filesystem;

namespace {

// Keeps `best` empty until a real number arrives, so a sensor that never answered has no maximum
// instead of 0. NaN is skipped because, once stored, no later value would compare greater than it.
void take_max(std::optional<float>& best, const std::optional<float>& v) {
  if (!v || std::isnan(*v)) return;
  if (!best || *v > *best) best = *v;
}

std::optional<std::string> active_id_of(const BlackboxRecorder& recorder) {
  // A start sets the recording flag before it has a session, so the flag alone does not promise an
  // id.
  if (!recorder.recording()) return std::nullopt;
  auto s = recorder.active_session();
  if (!s) return std::nullopt;
  return s->session_id;
}

// The folder's session files (is_session_entry), in listing order.
template <class Fn>
void for_each_session_file(const fs::path& dir, bool& listed, Fn&& fn) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  listed = !ec;
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error part-way ends the walk; the files already handed to `fn` stay counted.
    if (ec) break;
    if (is_session_entry(*it)) fn(it->path());
  }
}

// At most the last kSessionFileReadCap bytes of the open file; a line cut
// by the start of that window is dropped.
Result<std::string> read_capped(platform::SharedReadFile& file) {
  std::uint64_t from = 0;
  // A 5 MiB file is read from 1 MiB on, which keeps the newest samples. When the size is not
  // known, reading starts at the beginning.
  if (auto size = file.size(); size && *size > kSessionFileReadCap) {
    from = *size - kSessionFileReadCap;
    if (!file.seek(from)) return fail("seek");
  }
  std::string out;
  char buf[8192];
  // Bounded by what has been read and not by the size asked above, as a session being recorded can
  // grow meanwhile.
  while (out.size() < kSessionFileReadCap) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, kSessionFileReadCap - out.size()));
    auto got = file.read(buf, want);
    if (!got) return fail(got.error());
    if (got.value() == 0) break;
    out.append(buf, got.value());
  }
  if (from > 0) {
    // Without a line feed the whole window is one cut line, and the result is empty.
    const auto nl = out.find('\n');
    out.erase(0, nl == std::string::npos ? out.size() : nl + 1);
  }
  return out;
}

// A missing or NaN reading reaches no threshold; a value equal to the threshold does.
bool at_least(const std::optional<float>& v, float threshold) { return v && !std::isnan(*v) && *v >= threshold; }

// A reading as the notes show it: "{:.1}" and the unit, or, when the sensor
// gave none, "측정 안 됨" (never a 0 that reads like a measurement).
std::string reading(const std::optional<float>& v, std::string_view unit) {
  if (!v || std::isnan(*v)) return "측정 안 됨";
  return fmt::format("{:.1f}{}", static_cast<double>(*v), unit);
}

}  // namespace

// Judges a session from its text alone, without touching the file. Two sample lines and no marker
// give sample_count 2 and, when not active, a suspected crash; the same lines followed by
// "#SESSION_END" give a clean session.
std::pair<BlackboxSessionSummary, std::vector<LiveSensorSample>> summarize_session_text(std::string_view session_id,
                                                                                        std::string file_path,
                                                                                        std::string_view content,
                                                                                        bool active) {
  BlackboxSessionSummary s;
  s.session_id = std::string(session_id);
  s.file_path = std::move(file_path);
  std::vector<LiveSensorSample> samples;
  std::string_view rest = content;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view raw = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!text::is_valid_utf8(raw)) continue;
    const std::string_view line = text::trim(raw);
    // Tested before the general '#' rule below, which would otherwise skip the markers as remarks.
    // A marker counts wherever it stands, and samples after it do not take the clean close back.
    if (line == kSessionEndMarker || line == kSessionRotatedMarker) {
      s.cleanly_closed = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // A line that does not parse, such as a last one cut off by a power loss, is left out and the
    // rest still counts.
    auto sample = deserialize_live_sensor_sample(line);
    if (sample) samples.push_back(std::move(sample).value());
  }
  s.sample_count = samples.size();
  // A file without any readable sample is called empty, not crashed, even when the marker is
  // missing.
  s.suspected_crash = !s.cleanly_closed && !active && !samples.empty();
  // First and last go by the order in the file; the timestamps are not compared.
  if (!samples.empty()) {
    s.started_at = samples.front().timestamp;
    s.last_sample_at = samples.back().timestamp;
  }
  // Starts at 0, so a session without samples shows 0 here, unlike the optional sensor maxima. A
  // NaN usage fails the comparison and is passed over.
  float max_cpu = 0.0f;
  for (const auto& x : samples) {
    if (x.cpu_usage_pct > max_cpu) max_cpu = x.cpu_usage_pct;
    take_max(s.max_thermal_c, x.thermal_zone_c);
    take_max(s.max_gpu_temp_c, x.gpu_temp_c);
    take_max(s.max_gpu_power_w, x.gpu_power_w);
  }
  s.max_cpu_pct = round1_f32(max_cpu);
  // The order matters: a running session normally has samples and no marker yet, so being active
  // has to be asked first.
  if (active)
    s.verdict = kVerdictRecording;
  else if (s.suspected_crash)
    s.verdict = kVerdictSuspectedCrash;
  else if (!samples.empty())
    s.verdict = kVerdictClean;
  else
    s.verdict = kVerdictEmpty;
  return {std::move(s), std::move(samples)};
}

std::optional<std::pair<BlackboxSessionSummary, std::vector<LiveSensorSample>>> read_session_summary(
    const fs::path& path, const std::optional<std::string>& active_id) {
  if (!path.has_stem()) return std::nullopt;
  const std::string id = platform::path_to_text(path.stem());
  // The sibling first: a rewrite in progress moves the lock from it to the file.
  const bool sibling_live = platform::writer_lock_held(session_tmp_path(path));
  // The lock is asked again further down through this same open file, after the content is read.
  auto opened = platform::SharedReadFile::open_regular(path);
  if (!opened) return std::nullopt;
  platform::SharedReadFile file = std::move(opened).value();
  auto content = read_capped(file);
  if (!content) return std::nullopt;
  // Recorded now, here or by another instance of the program.
  const bool active = (active_id && *active_id == id) || sibling_live || file.writer_lock_held();
  return summarize_session_text(id, platform::path_to_text(path), content.value(), active);
}

std::vector<BlackboxSessionSummary> list_sessions(const BlackboxRecorder& recorder) {
  // Asked once, so that all files of this listing are judged against the same active session.
  const auto active = active_id_of(recorder);
  std::vector<BlackboxSessionSummary> out;
  bool listed = false;
  for_each_session_file(recorder.storage_dir(), listed, [&](const fs::path& p) {
    // A file that cannot be opened or read is left out; it does not fail the list.
    if (auto r = read_session_summary(p, active)) out.push_back(std::move(r->first));
  });
  // The id begins with the local start time, so descending text order puts the newest first.
  // Within the same second the id with suffix "_01" is longer and comes before the plain one.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.session_id > b.session_id; });
  return out;
}

// Takes the first match in the given order, which for the result of list_sessions is the newest
// suspected crash.
std::optional<BlackboxSessionSummary> find_flagged_session(const std::vector<BlackboxSessionSummary>& sessions) {
  for (const auto& s : sessions)
    if (s.suspected_crash) return s;
  return std::nullopt;
}

BlackboxStatus blackbox_status(const BlackboxRecorder& recorder) {
  BlackboxStatus st;
  st.recording = recorder.recording();
  st.samples_written = recorder.samples_written();
  const auto session = recorder.active_session();
  st.latest_sample = recorder.latest_sample();
  // Flag and session are read one after the other, and a start or stop can fall between them.
  // Unless both are there, id, path and elapsed time keep their defaults.
  if (st.recording && session) {
    st.active_session_id = session->session_id;
    st.active_file_path = platform::path_to_text(session->file_path);
    // Measured on the steady clock, so setting the PC's time during a recording does not change
    // it.
    const auto elapsed = std::chrono::steady_clock::now() - session->started;
    st.elapsed_seconds =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
  }
  // This reads and parses the session files on every status call, which makes it by far the
  // costliest step here.
  st.unclosed_crash_session = find_flagged_session(list_sessions(recorder));
  st.storage_dir = blackbox_dir_string(recorder);
  return st;
}

// Accepts an id with or without its extension: " bb_1.jsonl " becomes "bb_1", while ".jsonl" alone
// leaves nothing and is refused.
std::optional<std::string> normalize_session_id(std::string_view id) {
  std::string_view t = text::trim(id);
  constexpr std::string_view kExt = ".jsonl";
  while (t.size() >= kExt.size() && t.substr(t.size() - kExt.size()) == kExt) t.remove_suffix(kExt.size());
  if (t.empty()) return std::nullopt;
  // Only ASCII letters, digits, '-' and '_' pass. Dots, slashes and colons are refused, so the id
  // can only be a plain name within the storage folder.
  for (char c : t) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  return std::string(t);
}

// Builds the advice from the session's maxima and its last sample. The temperature branches
// exclude each other, while the crash and load notes are added independently, so several can
// appear together.
std::vector<std::string> diagnosis_notes(const BlackboxSessionSummary& summary,
                                         const std::vector<LiveSensorSample>& samples) {
  if (samples.empty()) return {"기록된 샘플이 없습니다."};
  const LiveSensorSample& last = samples.back();
  std::vector<std::string> notes;
  if (summary.suspected_crash)
    notes.push_back(fmt::format(
        "이 세션은 정상 종료 표식(#SESSION_END) 없이 '{}' 시점에서 기록이 끊겼습니다. (종료 직전 최상위 프로세스: {})",
        last.timestamp, last.top_process));
  // Uses the maxima of the whole session, so heat long before the end counts too. A GPU peak of
  // 88.0 is hot, 87.9 is not.
  const bool hot = at_least(summary.max_gpu_temp_c, 88.0f) || at_least(summary.max_thermal_c, 90.0f);
  if (hot) {
    notes.push_back(fmt::format(
        "고온 임계치 감지 — ACPI 최고 {} / GPU 최고 {}. 쿨러 먼지·서멀구리스 경화·팬 정지 여부를 우선 점검하세요.",
        reading(summary.max_thermal_c, "°C"), reading(summary.max_gpu_temp_c, "°C")));
  } else if (summary.suspected_crash) {
    // The note may call the final temperature normal only if the last sample has at least one real
    // reading. Without this check a PC with no sensors would be told that overheating is unlikely.
    const bool measured = (last.thermal_zone_c && !std::isnan(*last.thermal_zone_c)) ||
                          (last.gpu_temp_c && !std::isnan(*last.gpu_temp_c));
    if (measured)
      notes.push_back(fmt::format(
          "종료 직전 온도는 정상 범위(ACPI {}, GPU {})였습니다. 과열보다는 파워서플라이(PSU) +12V 전압 강하, RAM "
          "풀뱅크 오류, 절전/C-State 전환 불안정 가능성이 높습니다.",
          reading(last.thermal_zone_c, "°C"), reading(last.gpu_temp_c, "°C")));
    else
      notes.push_back(
          "종료 직전 온도는 측정되지 않았습니다(ACPI·GPU 온도 센서 값 없음). 과열 여부는 판단할 수 없으니, 파워서플라이(PSU) "
          "+12V 전압 강하, RAM 풀뱅크 오류, 절전/C-State 전환 불안정 가능성과 함께 냉각 상태도 점검하세요.");
  }
  // CPU counts by its peak, GPU power by the last sample only: a session that once drew 120 W but
  // ended at 40 W, with a CPU peak of 50 %, gets no load note.
  if (at_least(last.gpu_power_w, 95.0f) || at_least(summary.max_cpu_pct, 85.0f)) {
    notes.push_back(fmt::format(
        "피크 부하 감지 — 최대 CPU {:.1f}%, 마지막 GPU 소비전력 {}. 순간 부하 시 전원 보호회로(OCP/UVP) 차단 가능성을 "
        "확인하세요.",
        static_cast<double>(summary.max_cpu_pct), reading(last.gpu_power_w, " W")));
  }
  // Reached only when nothing above applied, so the caller always gets at least one note.
  if (notes.empty())
    notes.push_back(fmt::format("기록 구간 내 온도·부하가 안정 범위에서 동작했습니다 (마지막 기록: {}, CPU {:.1f}%, RAM {:.1f}%).",
                                last.timestamp, static_cast<double>(last.cpu_usage_pct),
                                static_cast<double>(last.mem_used_pct)));
  return notes;
}

Result<BlackboxSessionDetail> read_session_detail(const BlackboxRecorder& recorder, std::string_view id) {
  const auto valid = normalize_session_id(id);
  if (!valid) return fail("잘못된 블랙박스 세션 ID입니다.");
  // The entry named exactly so: opening by name would also find
  // "Foreign.JSONL" or "BB_1.jsonl" on Windows, which matches names ignoring
  // case, while the list does not show them.
  const std::string wanted = *valid + ".jsonl";
  std::optional<fs::directory_entry> entry;
  {
    std::error_code ec;
    fs::directory_iterator it(recorder.storage_dir(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      if (platform::path_to_text(it->path().filename()) == wanted) entry = *it;
  }
  if (!entry) return fail(fmt::format("블랙박스 세션을 찾을 수 없습니다: {}", *valid));
  // A folder, a link or a pipe under the name is no session file.
  if (!is_session_entry(*entry)) return fail("블랙박스 세션 파일이 비어 있거나 손상되었습니다.");
  const fs::path path = entry->path();
  auto read = read_session_summary(path, active_id_of(recorder));
  if (!read) return fail("블랙박스 세션 파일이 비어 있거나 손상되었습니다.");
  auto& [summary, samples] = *read;
  BlackboxSessionDetail d;
  // The notes have to be made before the samples and the summary are moved into the result below.
  d.diagnosis_notes = diagnosis_notes(summary, samples);
  // Keeps the last 60 samples, about a minute at the default pace: 600 samples start at index 540,
  // 45 samples at 0. The summary still covers all that were read.
  const std::size_t from = samples.size() > 60 ? samples.size() - 60 : 0;
  d.tail_samples.assign(std::make_move_iterator(samples.begin() + static_cast<std::ptrdiff_t>(from)),
                        std::make_move_iterator(samples.end()));
  d.summary = std::move(summary);
  return d;
}

std::uint64_t clear_sessions(const BlackboxRecorder& recorder) {
  const auto active = active_id_of(recorder);
  std::uint64_t deleted = 0;
  bool listed = false;
  std::vector<fs::path> files;
  // The paths are collected first and deleted afterwards, so the folder does not change while it
  // is being listed.
  for_each_session_file(recorder.storage_dir(), listed, [&](const fs::path& p) { files.push_back(p); });
  for (const auto& p : files) {
    const std::string stem = p.has_stem() ? platform::path_to_text(p.stem()) : std::string();
    // This recorder's own session is spared by its id, before any lock is asked.
    if (active && *active == stem) continue;
    // Another instance's recording is never deleted under it.
    if (session_is_live(p)) continue;
    // Only files really removed are counted; one that cannot be deleted stays, and the others are
    // still tried.
    if (platform::fs::file_system().remove_file(p)) ++deleted;
  }
  return deleted;
}

}  // namespace zov::monitor
