#include "repair_mod/sfc_summary.hpp"

#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "platform/env.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::repair {
namespace {

// One kept line: time_text is its first 19 characters for display, and seconds is the same moment
// as a number, used only to measure gaps between neighbours.
struct SrLine {
  std::string time_text;
  std::int64_t seconds;  // as written, no time zone
  std::string text;
};

// The caller must make sure that pos + n lies within s, as no bound is checked here. Signs and
// spaces are refused, and out may hold a partial number when the answer is false.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "%Y-%m-%d %H:%M:%S" over exactly 19 characters, a real calendar date.
std::optional<std::int64_t> parse_cbs_time(std::string_view s) {
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
      !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  if (d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return std::nullopt;
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  return timeutil::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se;
}

// Leading blanks stay, so the timestamp is still expected at position 0. The pointer difference
// requires text::trim to answer a view into s itself.
std::string_view trim_end(std::string_view s) {
  const std::string_view t = text::trim(s);
  if (t.empty()) return {};
  return s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

// Leaves the lists empty and the session times at "-". It also serves a readable log without
// records, hence the found argument.
SfcCbsSummary problem(bool found, std::string status, std::string summary) {
  SfcCbsSummary s;
  s.found = found;
  s.status = std::move(status);
  s.summary = std::move(summary);
  return s;
}

class SharedLog final : public LogSource {
 public:
  explicit SharedLog(platform::SharedReadFile f) : f_(std::move(f)) {}
  std::optional<std::uint64_t> size() const override { return f_.size(); }
  bool seek(std::uint64_t offset) override { return f_.seek(offset); }
  Result<std::size_t> read(char* buf, std::size_t n) override { return f_.read(buf, n); }

 private:
  platform::SharedReadFile f_;
};

// Lines of the read window, each handed over without its line feed.
template <class OnLine>
void read_lines(LogSource& src, bool drop_first, OnLine&& on_line) {
  // Carries a line that is split between two reads until its line feed arrives.
  std::string pending;
  char buf[64 * 1024];
  // While set, bytes are discarded up to and including the first line feed, because a window that
  // starts mid-file usually begins inside a line.
  bool dropping = drop_first;
  for (;;) {
    auto got = src.read(buf, sizeof buf);
    if (!got) return;  // a read error ends the reading; the partial line goes with it
    if (got.value() == 0) break;
    std::string_view chunk(buf, got.value());
    while (!chunk.empty()) {
      const auto lf = chunk.find('\n');
      if (lf == std::string_view::npos) {
        if (!dropping) pending.append(chunk);
        break;
      }
      if (dropping) {
        dropping = false;
      } else {
        pending.append(chunk.substr(0, lf));
        // The callback gets a reference to a buffer that is cleared right afterwards, so it must
        // copy what it wants to keep.
        on_line(pending);
      }
      pending.clear();
      chunk.remove_prefix(lf + 1);
    }
  }
  // The end of the log also ends its last line, even without a line feed.
  if (!dropping && !pending.empty()) on_line(pending);
}

// The text after the first of the two phrases that occurs, if any.
std::optional<std::string_view> after_phrase(std::string_view line, std::string_view first, std::string_view second) {
  // Phrase order decides, not position in the line: if both occur, the text after the first phrase
  // is taken.
  for (std::string_view p : {first, second}) {
    const auto at = line.find(p);
    if (at != std::string_view::npos) return line.substr(at + p.size());
  }
  return std::nullopt;
}

// Drops empty strings and duplicates while keeping the order of first appearance, which the set
// alone would lose.
class OrderedSet {
 public:
  void add(std::string s) {
    if (s.empty() || !seen_.insert(s).second) return;
    list_.push_back(std::move(s));
  }
  std::vector<std::string>& list() { return list_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> list_;
};

}  // namespace

Result<std::unique_ptr<LogSource>> open_shared_log(const std::filesystem::path& path) {
  auto f = platform::SharedReadFile::open(path);
  if (!f) return fail(f.error());
  return std::unique_ptr<LogSource>(std::make_unique<SharedLog>(std::move(f).value()));
}

std::string clean_sr_path(std::string_view rest) {
  std::string_view t = text::trim(rest);
  if (t.substr(0, 4) == "\\??\\") t.remove_prefix(4);
  std::string s;
  s.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    s.push_back(t[i]);
    // Skips the second of each pair, so three backslashes in a row become two, not one.
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '\\') ++i;
  }
  if (const auto at = s.rfind(" from store"); at != std::string::npos) s.resize(at);
  std::string_view v = text::trim(s);
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return std::string(v);
}

SfcCbsSummary read_sfc_cbs_report() { return summarize_cbs_log(platform::map_windows_path(kCbsLogPath)); }

SfcCbsSummary summarize_cbs_log(const std::filesystem::path& host_path, const LogOpener& open) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host_path, ec))
    return problem(false, "not_found", "CBS.log 파일을 찾을 수 없습니다.");
  auto opened = open(host_path);
  if (!opened) return problem(false, "not_found", "CBS.log 열기 권한이 없거나 파일이 잠겨 있습니다.");
  LogSource& src = *opened.value();

  // An unknown size counts as 0, so the log is then read from the start with no line dropped.
  const std::uint64_t size = src.size().value_or(0);
  bool drop_first = false;
  if (size > kCbsReadWindow) {
    drop_first = true;
    if (!src.seek(size - kCbsReadWindow)) src.seek(0);  // then read from the start, first line still dropped
  }

  std::vector<SrLine> kept;
  read_lines(src, drop_first, [&](const std::string& raw) {
    if (raw.find("[SR]") == std::string::npos) return;  // "[SR]" is ASCII: the bytes tell
    const std::string decoded = text::to_valid_utf8(raw);
    const std::string_view line = trim_end(decoded);
    // Conversion and trimming may have changed the line, so length and tag are tested on the text
    // that is kept.
    if (line.size() < 19 || line.find("[SR]") == std::string_view::npos) return;
    const auto t = parse_cbs_time(line);
    if (!t) return;
    kept.push_back(SrLine{std::string(line.substr(0, 19)), *t, std::string(line)});
  });
  // src refers to the object destroyed here and must not be used below.
  opened.value().reset();  // the handle is closed before the summary is built

  if (kept.empty()) return problem(true, "clean", "최근 CBS.log에 SFC([SR]) 검사 기록이 없습니다.");

  // Stays 0 when no gap is found, making all kept lines one session.
  std::size_t first = 0;
  for (std::size_t i = kept.size() - 1; i > 0; --i) {
    const std::int64_t gap = kept[i].seconds - kept[i - 1].seconds;
    // Exactly 600 seconds still joins two lines. With times 10:00, 11:00 and 11:10, the 600-second
    // step is passed over, the 3600-second one splits, and first becomes 1. A clock set back by
    // more than the limit splits as well.
    if (gap > kSessionGapSeconds || gap < -kSessionGapSeconds) {
      first = i;
      break;
    }
  }

  SfcCbsSummary s;
  s.found = true;
  s.session_start = kept[first].time_text;
  s.session_end = kept.back().time_text;
  OrderedSet repaired, unrepairable;
  for (std::size_t i = first; i < kept.size(); ++i) {
    const std::string_view line = kept[i].text;
    if (line.find("Verify complete") != std::string_view::npos) ++s.verified_batches;
    if (auto rest = after_phrase(line, "Repairing file ", "Repairing corrupted file "))
      repaired.add(clean_sr_path(*rest));
    if (auto rest = after_phrase(line, "Cannot repair member file ", "Could not reproject corrupted file "))
      unrepairable.add(clean_sr_path(*rest));
    // One flag for all phrases, so a line that matches several is stored once.
    bool key = false;
    for (std::string_view p :
         {"Repairing", "Cannot repair", "do not match", "Could not reproject", "corrupted", "Transaction completed"})
      if (line.find(p) != std::string_view::npos) key = true;
    // Past the limit, later lines are left out here but still count towards the batches and file
    // lists.
    if (key && s.key_sr_lines.size() < kMaxKeySrLines) s.key_sr_lines.emplace_back(line);
  }
  s.repaired_files = std::move(repaired.list());
  s.unrepairable_files = std::move(unrepairable.list());
  // Unrepairable files outrank repaired ones: a session with both reports "unrepairable", though
  // both lists are filled.
  if (!s.unrepairable_files.empty()) {
    s.status = "unrepairable";
    s.summary = fmt::format("복구 불가 파일 {}개 발견 (DISM 이미지 복구 후 SFC 재실행 권장)", s.unrepairable_files.size());
  } else if (!s.repaired_files.empty()) {
    s.status = "repaired";
    s.summary = fmt::format("손상된 파일 {}개 발견 및 자동 복구 완료", s.repaired_files.size());
  } else {
    s.status = "clean";
    s.summary = "무결성 위반 없음 — 손상된 시스템 파일이 발견되지 않았습니다.";
  }
  return s;
}

}  // namespace zov::repair
