/*
 * Turns cleanup rules into sizes and deletions. evaluate_rule and execute_rule take the same path:
 * the rule's text is expanded and checked, a linked folder is tested for where it leads, and the
 * rule's action picks the targets. The first then adds up the targets' sizes, while the second
 * deletes them through delete_entry, whose CleanSink keeps the tally. Nothing is carried from a
 * scan to a clean: the clean lists the folder again and acts on what it finds then. RunContext is
 * the shared state, holding the cancel flag, the running counters and the optional progress sink.
 */
#include "cleaner_mod/engine.hpp"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/tree_delete.hpp"
#include "platform/walker.hpp"

namespace zov::cleaner {

namespace pfs = platform::fs;
using pfs::Follow;
using pfs::Path;
using pfs::PathSemantics;

namespace {

constexpr auto kGate = std::chrono::milliseconds(150);
// Limits the stored messages only. The skipped count goes on, so 25 failures give skipped = 25
// with 10 messages.
constexpr std::size_t kMaxMessages = 10;
// A rule path that mentions one of these is refused while the variable is missing or empty; see
// usable_rule_path.
constexpr const char* kTokens[] = {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "TMP"};

// Empty components are dropped, and the loop runs one step past the end so that the last component
// is closed too. "a//b\c" gives a, b, c with `windows` set, and a, "b\c" without it. The views
// point into `s` and must not outlive its text.
std::vector<std::string_view> split_components(std::string_view s, bool windows) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const bool sep = i == s.size() || s[i] == '/' || (windows && s[i] == '\\');
    if (!sep) continue;
    if (i > start) out.push_back(s.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Absolute, below a root, and without "." or "..".
bool absolute_below_root(std::string_view p, PathSemantics sem) {
  if (sem == PathSemantics::Posix) {
    if (p.empty() || p[0] != '/') return false;
    const auto parts = split_components(p, false);
    // "/" and "//" leave no components, so the root itself is refused.
    if (parts.empty()) return false;
    for (auto c : parts)
      if (c == "." || c == "..") return false;
    return true;
  }
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  std::size_t need = 1;  // components below the root
  std::string_view rest = p;
  // The prefix is taken off so that the tests below see the plain form: \\?\C:\Temp is judged as
  // C:\Temp. \\?\UNC\srv\share\x becomes UNC\srv\share\x and has its own branch.
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) rest.remove_prefix(4);
  if (rest.size() >= 3 && ascii_letter(rest[0]) && rest[1] == ':' && is_sep(rest[2])) {
    rest.remove_prefix(3);
  } else if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
    rest.remove_prefix(2);
    need = 3;  // server and share are the root
  } else if (rest.starts_with("UNC\\") && p.starts_with("\\\\?\\")) {
    rest.remove_prefix(4);
    need = 3;
  } else {
    return false;  // relative, drive-relative ("C:x") or rooted without a drive ("\x")
  }
  const auto parts = split_components(rest, true);
  if (parts.size() < need) return false;
  for (auto c : parts)
    if (c == "." || c == "..") return false;
  return true;
}

// A rule folder reached through a link (a Temp folder moved elsewhere) is
// used only when where it leads is neither a root, nor a protected folder,
// nor a folder holding one: a link to "/" or to the profile deletes nothing.
bool linked_rule_folder_allowed(const Path& folder) {
  std::error_code ec;
  const Path real = std::filesystem::canonical(folder, ec);
  if (ec) return true;  // not there: the evaluation says so
  // Trailing separators must not make two spellings of one folder differ. The last character
  // always stays, so "/" does not become empty.
  auto trimmed = [](std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
  };
  // Equal texts mean that no link was resolved, so the place test is left out. The comparison is
  // exact; any difference in spelling merely leads on to that test.
  if (trimmed(pfs::path_text(real)) == trimmed(pfs::path_text(folder.lexically_normal()))) return true;
  auto meta = pfs::file_system().stat(real, Follow::No);
  return !is_protected_place(real, meta ? meta->id : pfs::FileId{});
}

// Opens a rule's folder; the folder itself may be reached through a link
// (its metadata was read following links).
pfs::FsResult<std::unique_ptr<pfs::Dir>> open_rule_dir(pfs::FileSystem& fs, const Path& p) {
  // The direct open comes first. Only when it fails and the path, links followed, is a folder is
  // the open tried again on the resolved path; until then the first error is what the caller gets.
  auto dir = fs.open_dir(p);
  if (dir) return dir;
  auto target = fs.stat(p, Follow::Yes);
  if (!target || !target->is_dir) return dir;
  std::error_code ec;
  const Path real = std::filesystem::canonical(p, ec);
  if (ec) return dir;
  return fs.open_dir(real);
}

// The instant before which an entry counts as old: now minus the days,
// without overflow. Before 1601 (the start of the Windows file-time scale),
// or beyond what can be represented, the cut-off is 1970-01-01. Times are
// compared as the file system holds them, so no date, however far, wraps
// around into the past.
timeutil::Instant prune_cutoff(std::uint64_t days) {
  const timeutil::Instant epoch{};
  std::uint64_t secs = 0;
  // Above 213,503,982,334,601 days the product no longer fits 64 bits. A wrapped value could give
  // a recent cut-off and mark new files as old; with the epoch, only entries dated before 1970
  // qualify.
  if (__builtin_mul_overflow(days, std::uint64_t{86'400}, &secs)) return epoch;
  const auto cutoff = timeutil::minus_seconds(timeutil::to_instant(platform::clock().now()), secs);
  if (!cutoff || cutoff->seconds < timeutil::kFileTimeEpochSeconds) return epoch;
  return *cutoff;
}

std::string text_of(const Path& p) { return pfs::path_text(p); }

void report(RunContext& run, Clock::time_point& last, const Path& p) {
  if (!progress_gate(last)) return;
  if (run.sink) run.sink(text_of(p));
}

// `shown` is the path as the user knows it, without the long-path prefix that the delete itself
// may use.
void add_failure(DeleteTally& tally, const Path& shown, const pfs::FsError& e) {
  ++tally.skipped;
  if (tally.messages.size() < kMaxMessages) tally.messages.push_back(fmt::format("{}: {}", text_of(shown), e.text));
}

// Relaxed order is enough because the flag stands alone: no other data is handed over through it.
bool cancelled(const RunContext& run) { return run.cancel.load(std::memory_order_relaxed); }

// The clean's reading of a tree: every failure counted (the first ten with
// their message) and the work goes on; links and mount points are left
// alone, uncounted; an unreadable entry or folder is a skipped item.
class CleanSink final : public TreeDeleteSink {
 public:
  // Holds references only, so it must not outlive the three objects; delete_entry keeps it on its
  // own stack for a single call.
  CleanSink(RunContext& run, Clock::time_point& last, DeleteTally& tally) : run_(run), last_(last), tally_(tally) {}
  bool cancelled() override { return zov::cleaner::cancelled(run_); }
  void at(const std::function<std::string()>& path) override {
    // The path arrives as a function so that its text is built only when a report is really due,
    // not for each entry of a large tree.
    if (progress_gate(last_) && run_.sink) run_.sink(path());
  }
  bool reparse(const std::function<std::string()>&) override { return true; }
  bool unreadable(const std::function<std::string()>& path, const pfs::FsError& e) override {
    note(path, e);
    return true;
  }
  bool failed(What, const std::function<std::string()>& path, const pfs::FsError& e) override {
    note(path, e);
    return true;
  }
  void removed_file(std::uint64_t size) override {
    // Counted twice on purpose: the tally becomes this rule's outcome at the end, while the run's
    // atomic counters can be read during the work.
    tally_.freed += size;
    ++tally_.deleted;
    run_.files.fetch_add(1, std::memory_order_relaxed);
    run_.bytes.fetch_add(size, std::memory_order_relaxed);
  }
  // Folders enter the deleted count but not run_.files, so deleted items can exceed the file
  // counter.
  void removed_folder() override { ++tally_.deleted; }

 private:
  void note(const std::function<std::string()>& path, const pfs::FsError& e) {
    ++tally_.skipped;
    if (tally_.messages.size() < kMaxMessages) tally_.messages.push_back(fmt::format("{}: {}", path(), e.text));
  }
  RunContext& run_;
  Clock::time_point& last_;
  DeleteTally& tally_;
};

// The delete of one entry of an open folder.
void delete_entry(pfs::FileSystem& fs, pfs::Dir& parent, const Path& name, const Path& shown, RunContext& run,
                  Clock::time_point& last, DeleteTally& tally) {
  if (cancelled(run)) return;
  const std::string shown_text = text_of(shown);
  // Read afresh through the open parent rather than taken from the listing, since the entry may
  // have changed or gone in the meantime. A failure here counts as one skipped item.
  auto meta = fs.stat_child(parent, name);
  if (!meta) {
    report(run, last, shown);
    add_failure(tally, shown, meta.error());
    return;
  }
  CleanSink sink(run, last, tally);
  delete_tree_at(fs, parent, name, meta.value(), shown_text, sink, true, text_of(to_long_path(shown)));
}

// Fills in only what the definition itself gives. Existence, item count and bytes are left to
// evaluate_rule, which returns this description as it is when the path cannot be used.
CleanRule describe(const RuleDef& rule) {
  CleanRule r;
  r.id = rule.id;
  r.name = rule.name;
  r.category = rule.category;
  r.tier = rule_tier(rule);
  r.reason_badge = rule_badge_label(rule);
  r.raw_path = rule.path;
  r.resolved_path = expand_env_vars(rule.path);
  r.action = rule.action;
  r.safety = rule.safety;
  r.description = rule.description;
  return r;
}

// Names are stored lower-cased, so a lookup must lower its name in the same way, as
// version_dir_filter does.
std::unordered_set<std::string> build_preserve_set(const std::vector<std::string>& names) {
  std::unordered_set<std::string> out;
  for (const auto& n : names) out.insert(text::unicode_lower(n));
  return out;
}

// True means the folder is to be removed. Files, links, preserved names and names that do not
// parse as a version are passed over. With no `latest`, every remaining version folder is picked.
bool version_dir_filter(const pfs::DirEntry& e, const std::unordered_set<std::string>& preserve,
                        const std::optional<std::string>& latest) {
  if (!e.meta || !e.meta->is_dir || e.meta->is_reparse) return false;
  const std::string name = pfs::path_text(e.name);
  if (preserve.count(text::unicode_lower(name))) return false;
  if (!parse_version_name(name)) return false;
  return !latest || name != *latest;
}

// An entry written exactly at the cut-off stays. A folder is judged by its own write time, not by
// the times of the files inside it.
bool older_than_filter(const pfs::DirEntry& e, timeutil::Instant cutoff) {
  return e.meta && !e.meta->is_reparse && e.meta->mtime < cutoff;
}

bool skip_reparse_filter(const pfs::DirEntry& e) { return e.meta && !e.meta->is_reparse; }

}  // namespace

bool progress_gate(Clock::time_point& last) { return progress_gate(last, Clock::now()); }

// With `last` at 0 ms, a call at 149 ms is refused and one at 150 ms passes. A refused call leaves
// `last` alone, so frequent calls cannot put off the next report.
bool progress_gate(Clock::time_point& last, Clock::time_point now) {
  if (now - last < kGate) return false;
  last = now;
  return true;
}

std::string to_long_path(std::string_view path, PathSemantics semantics) {
  if (semantics == PathSemantics::Posix) return std::string(path);
  if (path.size() > 3 && (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\"))) return std::string(path);
  if (path.size() < 2 || path[1] != ':') return std::string(path);
  return "\\\\?\\" + std::string(path);
}

Path to_long_path(const Path& path) {
  const auto sem = pfs::host_path_semantics();
  if (sem == PathSemantics::Posix) return path;
  return pfs::path_from_text(to_long_path(pfs::path_text(path), sem));
}

std::optional<std::string> usable_rule_path(std::string_view raw, PathSemantics semantics) {
  std::string expanded = expand_env_vars(raw);
  for (const char* name : kTokens) {
    const std::string token = fmt::format("%{}%", name);
    // The expanded text is searched as well, because a token can still stand there unexpanded or
    // come in with another variable's value.
    if (raw.find(token) == std::string_view::npos && expanded.find(token) == std::string::npos) continue;
    const auto value = platform::process_env_var(name);
    // With an empty value, a path such as %TEMP%\cache could shrink to \cache and point somewhere
    // quite different.
    if (!value || value->empty()) return std::nullopt;
  }
  if (!absolute_below_root(expanded, semantics)) return std::nullopt;
  return expanded;
}

void retain_scan_children(std::vector<pfs::DirEntry>& listing) {
  std::erase_if(listing, [](const pfs::DirEntry& e) { return !e.meta || e.meta->is_reparse; });
}

void walk_children_filter(const Cancel& cancel, std::vector<pfs::DirEntry>& listing) {
  // Emptying the listing leaves the walk nothing to enter below this folder, so a cancel takes
  // hold without finishing the tree.
  if (cancel.load(std::memory_order_relaxed)) {
    listing.clear();
    return;
  }
  retain_scan_children(listing);
}

std::uint64_t measure_dir_size(const Path& path, RunContext& run) {
  if (cancelled(run)) return 0;
  auto& fs = pfs::file_system();
  auto meta = fs.stat(path, Follow::Yes);
  if (!meta) return 0;
  if (!meta->is_dir) {
    // A link to a file counts with the link's own size, since removing it frees nothing of its
    // target. If this second read fails, the file is still counted, with 0 bytes.
    auto own = fs.stat(path, Follow::No);
    const std::uint64_t size = own ? own->size : 0;
    run.files.fetch_add(1, std::memory_order_relaxed);
    run.bytes.fetch_add(size, std::memory_order_relaxed);
    return size;
  }
  std::uint64_t sum = 0;
  // Starting from now means that a target measured within 150 ms sends no progress report.
  auto last = Clock::now();
  pfs::WalkOptions options;
  options.threads = 2;
  const Cancel& cancel = run.cancel;
  // Links and mount points are dropped; unreadable entries are kept (they
  // are yielded as errors, never entered) so they can be reported.
  options.filter = [&cancel](std::vector<pfs::DirEntry>& listing) {
    if (cancel.load(std::memory_order_relaxed)) {
      listing.clear();
      return;
    }
    std::erase_if(listing, [](const pfs::DirEntry& e) { return e.meta && e.meta->is_reparse; });
  };
  pfs::walk(fs, path, options, [&](const pfs::WalkEntry& e) {
    if (cancelled(run)) return false;
    if (e.is_error()) {
      if (run.unread) add_failure(*run.unread, e.path(), e.error);
      return true;
    }
    if (!e.meta->is_dir && !e.meta->is_symlink) {
      run.files.fetch_add(1, std::memory_order_relaxed);
      run.bytes.fetch_add(e.meta->size, std::memory_order_relaxed);
      sum += e.meta->size;
    }
    if (progress_gate(last) && run.sink) run.sink(text_of(e.path()));
    return true;
  });
  // After a cancel this is only the part added up so far.
  return sum;
}

CleanRule evaluate_rule(const RuleDef& rule, RunContext& run) {
  CleanRule r = describe(rule);
  const auto usable = usable_rule_path(rule.path, pfs::host_path_semantics());
  if (!usable) return r;
  auto& fs = pfs::file_system();
  const Path folder = pfs::path_from_text(*usable);
  if (!linked_rule_folder_allowed(folder)) return r;
  auto meta = fs.stat(folder, Follow::Yes);
  if (!meta || cancelled(run)) {
    // A cancelled run still reports whether the folder was found, but no targets or sizes.
    r.exists = meta.ok();
    return r;
  }
  r.exists = true;

  std::vector<Path> targets;
  // A folder that cannot be opened or listed leaves `targets` empty, so the rule shows as existing
  // with nothing to reclaim.
  auto collect = [&](auto&& keep) {
    auto dir = open_rule_dir(fs, folder);
    if (!dir) return;
    auto listing = fs.list(*dir.value());
    if (!listing) return;
    for (const auto& e : listing.value())
      if (keep(e)) targets.push_back(folder / e.name);
  };
  if (rule.action == kClearDir) {
    collect(skip_reparse_filter);
  } else if (rule.action == kRemoveDir) {
    targets.push_back(folder);
  } else if (rule.action == kPruneOlderThan) {
    const std::uint64_t days = rule.days.value_or(kDefaultPruneDays);
    r.kept_note = fmt::format("{}일 이내 수정된 항목 보존", days);
    const timeutil::Instant cutoff = prune_cutoff(days);
    collect([cutoff](const pfs::DirEntry& e) { return older_than_filter(e, cutoff); });
  } else if (rule.action == kKeepLatestVersion) {
    const auto latest = latest_version_child(folder);
    const auto preserve = build_preserve_set(rule.preserve);
    if (latest) r.kept_note = fmt::format("최신 버전 {} 및 실행 파일 보존", *latest);
    collect([&](const pfs::DirEntry& e) { return version_dir_filter(e, preserve, latest); });
  } else {
    return r;
  }
  // Set before measuring, so after a cancel the count is complete while the bytes may be partial.
  r.target_item_count = targets.size();
  for (const Path& t : targets) {
    if (cancelled(run)) break;
    r.reclaimable_bytes += measure_dir_size(t, run);
  }
  return r;
}

std::vector<CleanRule> scan_all_rules(const std::vector<RuleDef>& rules, const Cancel& cancel, Counter& files,
                                      Counter& bytes) {
  RunContext run{cancel, files, bytes};
  std::vector<CleanRule> out;
  out.reserve(rules.size());
  // All rules share one context, so the counters run on across them. A cancel does not shorten the
  // result: each rule still gets its entry, in the order given.
  for (const auto& rule : rules) out.push_back(evaluate_rule(rule, run));
  return out;
}

std::vector<CleanRule> quick_rule_scan() {
  const Cancel never{false};
  Counter files{0}, bytes{0};
  auto results = scan_all_rules(load_rules(), never, files, bytes);
  // The stable sort keeps rules with equal sizes, such as several at 0 bytes, in their loaded
  // order.
  std::stable_sort(results.begin(), results.end(),
                   [](const CleanRule& a, const CleanRule& b) { return a.reclaimable_bytes > b.reclaimable_bytes; });
  return results;
}

CleanOutcome execute_rule(const RuleDef& rule, RunContext& run, Clock::time_point& last_report) {
  CleanOutcome out;
  out.id = rule.id;
  out.name = rule.name;
  DeleteTally tally;
  // Every exit goes through here so that a partial tally is reported too. It moves the messages
  // out, so it may run only once.
  auto finish = [&] {
    out.deleted_items = tally.deleted;
    out.freed_bytes = tally.freed;
    out.skipped_locked = tally.skipped;
    out.errors = std::move(tally.messages);
    return out;
  };
  const auto usable = usable_rule_path(rule.path, pfs::host_path_semantics());
  if (!usable) return finish();
  auto& fs = pfs::file_system();
  const Path folder = pfs::path_from_text(*usable);
  if (!linked_rule_folder_allowed(folder)) return finish();
  if (!fs.stat(folder, Follow::Yes)) return finish();

  if (rule.action == kRemoveDir) {
    delete_tree(folder, run, last_report, tally);
    return finish();
  }
  // Despite the name, true means that the entry is handed to the delete.
  std::function<bool(const pfs::DirEntry&)> keep;
  if (rule.action == kClearDir) {
    keep = [](const pfs::DirEntry& e) { return e.meta.has_value(); };  // the delete leaves reparse points alone
  } else if (rule.action == kPruneOlderThan) {
    const timeutil::Instant cutoff = prune_cutoff(rule.days.value_or(kDefaultPruneDays));
    keep = [cutoff](const pfs::DirEntry& e) { return older_than_filter(e, cutoff); };
  } else if (rule.action == kKeepLatestVersion) {
    auto latest = latest_version_child(folder);
    auto preserve = build_preserve_set(rule.preserve);
    // Captured by value because `latest` and `preserve` end with this block, while `keep` is
    // called later in the loop.
    keep = [latest, preserve](const pfs::DirEntry& e) { return version_dir_filter(e, preserve, latest); };
  } else {
    return finish();
  }
  auto dir = open_rule_dir(fs, folder);
  if (!dir) return finish();
  // The listing is complete before the first delete, so removals cannot disturb it. `dir` has to
  // stay open through the loop, as each entry is deleted relative to it.
  auto listing = fs.list(*dir.value());
  if (!listing) return finish();
  for (const auto& e : listing.value()) {
    if (cancelled(run)) break;
    if (!e.meta || !keep(e)) continue;
    delete_entry(fs, *dir.value(), e.name, folder / e.name, run, last_report, tally);
  }
  return finish();
}

void delete_tree(const Path& path, RunContext& run, Clock::time_point& last_report, DeleteTally& tally) {
  if (cancelled(run)) return;
  auto& fs = pfs::file_system();
  // The entry is removed by name from its opened parent. The long form serves only the open;
  // `path` is kept for reports and messages.
  auto parent = pfs::open_parent(fs, to_long_path(path));
  if (!parent) {
    report(run, last_report, path);
    add_failure(tally, path, parent.error());
    return;
  }
  delete_entry(fs, *parent->dir, parent->name, path, run, last_report, tally);
}

// Best effort: a failure is dropped here and the caller is not told.
void clear_readonly(const Path& path) { (void)pfs::file_system().clear_readonly(to_long_path(path)); }

}  // namespace zov::cleaner
