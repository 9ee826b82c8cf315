#include "cleaner_mod/rules.hpp"

#include <charconv>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::cleaner {
namespace {

namespace pfs = platform::fs;

// The built-in document is some kilobytes; a rules file past this is passed
// over like an unreadable one.
constexpr std::uint64_t kRulesFileReadCap = 4u << 20;

}  // namespace

// The order is the precedence: beside the program, then the working directory, then its parent.
// The same file may appear twice when the program is started from its own folder.
std::vector<std::filesystem::path> rules_candidates() {
  std::vector<std::filesystem::path> out;
  if (auto exe = platform::current_exe(); exe && exe->has_parent_path())
    out.push_back(exe->parent_path() / "rules.toml");
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec && !cwd.empty()) {
    out.push_back(cwd / "rules.toml");
    // A root directory is its own parent, so without this test its file would be listed a second
    // time.
    if (cwd.has_relative_path()) out.push_back(cwd.parent_path() / "rules.toml");
  }
  return out;
}

std::vector<RuleDef> load_rules() {
  for (const auto& candidate : rules_candidates()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec) || ec) continue;
    // A rules file decides what is deleted for good: one that another user
    // could have written is passed over.
    if (!pfs::is_private_file(candidate)) continue;
    auto text = platform::read_whole_file(candidate, kRulesFileReadCap);
    if (!text) continue;
    auto doc = parse_rules_document(text.value());
    if (doc) return std::move(doc.value().rules);
  }
  auto builtin = parse_rules_document(builtin_rules_text());
  if (!builtin) return {};
  return std::move(builtin.value().rules);
}

// The rule's own badge wins if it is not empty, then the action decides, and safety counts only
// for the actions not named here.
std::string rule_badge_label(const RuleDef& rule) {
  if (rule.reason_badge && !rule.reason_badge->empty()) return *rule.reason_badge;
  if (rule.action == kPruneOlderThan) return "기간 경과 기록";
  if (rule.action == kKeepLatestVersion) return "구버전 중복 · 최신 유지";
  if (rule.safety == kSafe) return "무손실 캐시 · 안전";
  return "확인 후 선택";
}

std::uint8_t rule_tier(const RuleDef& rule) {
  // Tests whether a tier was given, not its value, so an explicit 0 is returned as 0.
  if (rule.tier) return *rule.tier;
  return rule.safety == kSafe ? 1 : 2;
}

// Names are handled one after another on the growing result: a token brought in by the value of
// USERPROFILE is still expanded if its name comes later in the list, but not if it came earlier.
std::string expand_env_vars(std::string_view text_in) {
  std::string out(text_in);
  for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "TMP"}) {
    const std::string token = fmt::format("%{}%", name);
    if (out.find(token) == std::string::npos) continue;
    const auto value = platform::process_env_var(name);
    // An unset variable leaves its token in the text, while an empty one removes it;
    // usable_rule_path refuses both.
    if (!value) continue;
    std::string next;
    std::size_t from = 0;
    // The search resumes behind the replaced token and the value goes to a separate string, so a
    // value containing its own token cannot loop. For "%TEMP%\a" and "C:\T", `from` becomes 6 and
    // the tail "\a" completes "C:\T\a".
    for (std::size_t at; (at = out.find(token, from)) != std::string::npos; from = at + token.size()) {
      next.append(out, from, at - from);
      next += *value;
    }
    next.append(out, from, std::string::npos);
    out = std::move(next);
  }
  return out;
}

std::optional<std::vector<std::uint64_t>> parse_version_name(std::string_view name) {
  // ^\d+(\.\d+)+$ over code points, \d being the Unicode class Nd.
  std::size_t i = 0;
  // Counts the groups of digits: "1.10.2" has 3. A dot is accepted only straight after a digit,
  // which refuses ".1" and "1..2".
  std::size_t runs = 0;
  bool in_digits = false;
  while (i < name.size()) {
    const char32_t c = text::next_code_point(name, i);
    if (text::is_decimal_digit(c)) {
      if (!in_digits) ++runs;
      in_digits = true;
    } else if (c == U'.' && in_digits) {
      in_digits = false;
    } else {
      return std::nullopt;
    }
  }
  // Refuses the empty name, a trailing dot as in "1.", and a single number such as "2024", which
  // has one group.
  if (!in_digits || runs < 2) return std::nullopt;
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view piece = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // from_chars takes ASCII digits that fit 64 bits; any other piece is left out, so
    // "1.99999999999999999999.3" gives {1, 3}. If no piece is left, the name is no version.
    if (ec == std::errc() && end == piece.data() + piece.size()) out.push_back(v);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> latest_version_child(const std::filesystem::path& folder) {
  auto& fs = pfs::file_system();
  auto dir = fs.open_dir(folder);
  if (!dir) {
    // The folder itself may be reached through a link.
    std::error_code ec;
    const auto real = std::filesystem::canonical(folder, ec);
    if (ec) return std::nullopt;
    dir = fs.open_dir(real);
    if (!dir) return std::nullopt;
  }
  auto listing = fs.list(*dir.value());
  if (!listing) return std::nullopt;
  std::optional<std::string> best_name;
  std::vector<std::uint64_t> best;
  for (const auto& e : listing.value()) {
    if (!e.meta || !e.meta->is_dir || e.meta->is_reparse) continue;
    std::string name = pfs::path_text(e.name);
    auto v = parse_version_name(name);
    if (!v) continue;
    // Vectors compare number by number, so {1, 9} is below {1, 10} although the text order is the
    // reverse, and {1, 2} is below {1, 2, 0}. The strict comparison keeps the first one listed on
    // a tie, as with "1.2" and "1.02".
    if (!best_name || best < *v) {
      best = std::move(*v);
      best_name = std::move(name);
    }
  }
  return best_name;
}

}  // namespace zov::cleaner
