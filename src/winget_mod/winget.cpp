#include "winget_mod/winget.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/process.hpp"

namespace zov::winget {
namespace {

constexpr const char* kProgram = "winget";

struct Word {
  std::size_t begin = 0;       // byte offsets in the line
  std::size_t end = 0;
  std::size_t gap_begin = 0;   // the white-space run just before the word
  std::size_t gap_length = 0;  // in code points
};

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

bool is_separator(std::string_view line) {
  const std::string_view t = text::trim(line);
  if (t.size() < 10) return false;
  for (char c : t)
    if (c != '-') return false;
  return true;
}

}  // namespace

std::optional<WingetApp> match_package_row(std::string_view line) {
  // The words of the line with the white-space run before each one.
  std::vector<Word> words;
  std::size_t i = 0;
  std::size_t gap_begin = 0;
  std::size_t gap_length = 0;
  bool in_word = false;
  while (i < line.size()) {
    // next_code_point moves i past the character, so its first byte is remembered here.
    const std::size_t at = i;
    const char32_t c = text::next_code_point(line, i);
    if (text::is_white_space(c)) {
      if (in_word) {
        words.back().end = at;
        in_word = false;
        // The byte that ends a word also starts the gap before the next one; this offset later
        // cuts off the name.
        gap_begin = at;
        gap_length = 0;
      }
      ++gap_length;
    } else if (!in_word) {
      words.push_back(Word{at, line.size(), gap_begin, gap_length});
      in_word = true;
    }
  }
  if (in_word) words.back().end = line.size();
  // The last four words are id, versions and source. After them only white
  // space may follow; before the id a run of at least two white-space
  // characters, and before that a name of at least one character. The name is
  // the shortest one, so it ends where that run begins.
  if (words.size() < 5) return std::nullopt;
  const std::size_t n = words.size();
  auto word = [&](std::size_t k) { return line.substr(words[k].begin, words[k].end - words[k].begin); };
  const std::string_view source = word(n - 1);
  if (source != "winget" && source != "msstore") return std::nullopt;
  // Counting from the end lets the name hold single blanks: "Git for Windows  Git.Git 2.43.0
  // 2.44.0 winget" has seven words, so the id is words[3], its gap is 2 and the name is "Git for
  // Windows".
  const Word& id = words[n - 4];
  if (id.gap_length < 2) return std::nullopt;
  if (id.gap_begin == 0) return std::nullopt;
  return WingetApp{trimmed(line.substr(0, id.gap_begin)), trimmed(word(n - 4)), trimmed(word(n - 3)),
                   trimmed(word(n - 2)), std::string(source)};
}

std::string decode_winget_output(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) return text::to_valid_utf8(raw.substr(3));
  bool utf16 = raw.starts_with("\xFF\xFE");
  if (!utf16 && raw.size() >= 2) {
    // Without a mark: table text is mostly ASCII, so in UTF-16LE most high
    // bytes are NUL, which UTF-8 text never holds.
    const std::size_t pairs = std::min<std::size_t>(raw.size() / 2, 4096);
    std::size_t high_nuls = 0, low_nuls = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
      if (raw[2 * i + 1] == '\0') ++high_nuls;
      if (raw[2 * i] == '\0') ++low_nuls;
    }
    utf16 = high_nuls * 2 > pairs && low_nuls * 8 < pairs;
  }
  if (!utf16) return text::to_valid_utf8(raw);
  if (raw.starts_with("\xFF\xFE")) raw.remove_prefix(2);
  std::u16string units;
  units.reserve(raw.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                          (static_cast<unsigned char>(raw[i + 1]) << 8)));
  std::string out = text::utf16_to_utf8(units);
  if (raw.size() % 2 != 0) out += "\xEF\xBF\xBD";  // a last odd byte
  return out;
}

std::vector<WingetApp> parse_upgrade_table(std::string_view output) {
  const std::string decoded = decode_winget_output(output);
  std::vector<std::string_view> lines;
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::size_t k = 0;
  while (k < lines.size() && !is_separator(lines[k])) ++k;
  std::vector<WingetApp> apps;
  for (++k; k < lines.size(); ++k) {
    const std::string_view t = text::trim(lines[k]);
    if (t.empty()) continue;
    if (t.find("winget") == std::string_view::npos && t.find("msstore") == std::string_view::npos) continue;
    auto app = match_package_row(t);
    if (!app) continue;
    if (app->id.find("\xE2\x80\xA6") != std::string::npos) continue;  // cut short with "…"
    apps.push_back(std::move(*app));
  }
  return apps;
}

Result<std::vector<WingetApp>> query_outdated_winget_apps(std::chrono::milliseconds timeout) {
  auto run = platform::process_launcher().run_captured(kProgram, {"upgrade", "--accept-source-agreements"}, timeout);
  if (!run) return fail(fmt::format("winget 실행 실패 (설치 여부를 확인하세요): {}", run.error()));
  if (run->timed_out)
    return fail(fmt::format("winget 실행 시간 초과: 제한 시간 {}ms 안에 끝나지 않아 중지했습니다", timeout.count()));
  return parse_upgrade_table(run->stdout_text);
}

Result<repair::ActionResult> run_winget_upgrade(std::string_view app_id, std::chrono::milliseconds timeout) {
  const auto start = std::chrono::steady_clock::now();
  const std::string id(text::trim(app_id));
  if (id.empty()) return fail(std::string("패키지 ID가 비어 있습니다."));
  // winget would read such an id as one of its options ("--source=…").
  if (id.front() == '-') return fail(fmt::format(kOptionLikeIdText, id));
  auto run = platform::process_launcher().run_captured(
      kProgram,
      {"upgrade", "--id", id, "--exact", "--silent", "--accept-package-agreements", "--accept-source-agreements"},
      timeout);
  if (!run) return fail(fmt::format("winget 업그레이드 실행 실패: {}", run.error()));
  repair::ActionResult r;
  r.action_id = "winget:" + id;
  r.title = "WinGet 업데이트: " + id;
  r.exit_code = static_cast<std::int32_t>(run->exit_code);
  r.success = r.exit_code == 0;
  r.launched_elevated = false;
  r.stdout_text = trimmed(decode_winget_output(run->stdout_text));
  r.stderr_text = trimmed(decode_winget_output(run->stderr_text));
  if (run->timed_out) {
    // Killed: no exit code of its own; what it printed until then stays.
    r.exit_code = -1;
    r.success = false;
    const std::string why = fmt::format("winget 실행 시간 초과: 제한 시간 {}ms 안에 끝나지 않아 중지했습니다", timeout.count());
    r.stderr_text = r.stderr_text.empty() ? why : r.stderr_text + "\n" + why;
  }
  r.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return r;
}

}  // namespace zov::winget
