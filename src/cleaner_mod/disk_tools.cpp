/*
 * Finds what takes up space: the largest children of a folder, large files in the user's folders,
 * and files with equal content. Each start function checks its input on the caller's thread,
 * begins a run (superseding one still going), empties the cached list and hands the scan to
 * start_worker. The workers publish their list again whenever it changes, as long as no newer run
 * has begun, and end with finish. The duplicate scan narrows its candidates in three stages, by
 * size, by a hash of head and tail, and by a hash of the whole content, so that only likely
 * matches are read in full.
 */
#include "cleaner_mod/disk_tools.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <blake3.h>
#include <fmt/format.h>

#include "cleaner_mod/rules.hpp"
#include "common/text.hpp"
#include "common/time_util.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/shared_read_file.hpp"
#include "platform/walker.hpp"

namespace zov::cleaner {

namespace pfs = platform::fs;
using pfs::Follow;
using pfs::Path;
using text::trim;
using text::unicode_lower;

namespace {

constexpr std::size_t kLargeFilesShown = 40;
constexpr std::size_t kGroupsShown = 50;
// Read from each end of a file by the partial hash, and the size of its stack buffer.
constexpr std::size_t kPartialChunk = 8192;
constexpr std::size_t kFullChunk = 65536;
constexpr std::uint64_t kMiB = 1'048'576;
constexpr const char* kStage1 = "1/3단계: 동일 크기 파일 후보 수집 중...";
constexpr const char* kStage2 = "2/3단계: 파일 부분 해시 비교 중...";
constexpr const char* kStage3 = "3/3단계: 전체 정밀 해시 검증 중...";

std::string text_of(const Path& p) { return pfs::path_text(p); }

// Kept apart from flag(): a cancelled run may still publish what it has found, a superseded one
// must not, since the cached list then belongs to the newer run.
bool stale(const JobSlot& slot, const JobTicket& t) { return slot.generation() != t.generation; }
bool flag(const JobTicket& t) { return t.cancel->load(std::memory_order_relaxed); }

std::string local_date(timeutil::Instant mtime) { return timeutil::format_local(mtime, timeutil::kDate); }

// Opens a folder the user named, also when the name is a link to a folder.
pfs::FsResult<std::unique_ptr<pfs::Dir>> open_named_dir(pfs::FileSystem& fs, const Path& p) {
  auto dir = fs.open_dir(p);
  if (dir) return dir;
  std::error_code ec;
  const Path real = std::filesystem::canonical(p, ec);
  // When the name cannot be resolved either, the error of the first open is returned, so the
  // message is about the folder as it was named.
  if (ec) return dir;
  return fs.open_dir(real);
}

// A folder typed into a box: white space around it is no part of the name
// (Windows drops it too), so every box reaches the same folder; an empty box
// is told as such instead of "no folder" named with nothing.
constexpr const char* kEmptyFolderBox = "폴더 경로가 비어 있습니다. 검색할 폴더를 입력하세요.";

std::string expand_typed_folder(std::string_view path) { return expand_env_vars(trim(path)); }

constexpr auto kDirKey = [](const DirEntry& e) { return e.size_bytes; };
constexpr auto kLargeKey = [](const LargeFile& e) { return e.size_bytes; };

// Two lower-case digits for each byte, high half first: 0x3f gives "3f".
std::string hex_of(const std::uint8_t* d, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[d[i] >> 4];
    out[2 * i + 1] = digits[d[i] & 15];
  }
  return out;
}

// id keeps its default value when the open file cannot tell it; split_by_head_and_tail takes that
// value as unknown.
struct Partial {
  Digest digest;
  pfs::FileId id;
};

// Hashes up to the first 8192 bytes and, above 16384 bytes, the last 8192 too. A file of 20000
// bytes is read at 0 and at 11808; one of 16384 only at its head. Equal digests therefore only
// make two files candidates, and full_file_hash decides.
std::optional<Partial> partial_hash_and_id(const Path& path, std::uint64_t size) {
  auto f = platform::SharedReadFile::open_regular(to_long_path(path));
  if (!f) return std::nullopt;
  auto& file = f.value();
  blake3_hasher h;
  blake3_hasher_init(&h);
  char buf[kPartialChunk];
  auto got = file.read(buf, sizeof buf);
  if (!got) return std::nullopt;
  blake3_hasher_update(&h, buf, got.value());
  // The tail as the file ends now, which may no longer be `size`.
  const auto now = file.size();
  // `size` is what the walk saw; the file may have shrunk since. Testing *now against the chunk
  // keeps the unsigned subtraction from wrapping round.
  if (size > 2 * kPartialChunk && now && *now >= kPartialChunk && file.seek(*now - kPartialChunk)) {
    if (auto tail = file.read(buf, sizeof buf)) blake3_hasher_update(&h, buf, tail.value());
  }
  Partial out{};
  blake3_hasher_finalize(&h, out.digest.data(), out.digest.size());
  // Asked of the open file rather than the path, so the id belongs to the very file whose bytes
  // were hashed.
  if (auto id = file.id()) out.id = *id;
  return out;
}

struct PairHash {
  std::size_t operator()(const std::pair<std::uint64_t, Digest>& k) const {
    std::size_t h = std::hash<std::uint64_t>{}(k.first);
    std::uint64_t w;
    // The digest is well mixed already, so its first eight bytes are enough here; keys are still
    // compared whole, and a collision costs only time. memcpy reads them without an alignment
    // requirement.
    std::memcpy(&w, k.second.data(), sizeof w);
    return h ^ (w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

struct IdHash {
  std::size_t operator()(const pfs::FileId& id) const {
    return std::hash<std::uint64_t>{}(id.volume * 0x9e3779b97f4a7c15ULL ^ id.index);
  }
};

}  // namespace

// Expects the form file_extension returns, lower case without the dot: "iso" matches, "ISO" and
// ".iso" fall through to the general label.
std::string large_file_category(std::string_view ext) {
  static const struct {
    std::initializer_list<std::string_view> exts;
    const char* label;
  } table[] = {
      {{"iso", "img", "vhd", "vhdx"}, "ISO/디스크 이미지"},
      {{"exe", "msi", "msix"}, "설치 파일"},
      {{"zip", "rar", "7z", "tar", "gz", "tgz"}, "대용량 압축"},
      {{"mp4", "mkv", "mov", "avi", "wmv"}, "영상 파일"},
      {{"vmdk", "ova", "dmg"}, "가상머신 이미지"},
  };
  for (const auto& row : table)
    for (auto e : row.exts)
      if (e == ext) return row.label;
  return "대용량 파일";
}

std::vector<Path> collect_large_file_roots(const Path& base) {
  std::vector<Path> out;
  for (const char* name : {"Downloads", "Documents", "Desktop", "Videos"}) {
    Path p = base / name;
    // A folder that is missing or cannot be read is left out, so the job's total counts only roots
    // that will be walked. A link to a folder is accepted as a root.
    auto m = pfs::file_system().stat(p, Follow::Yes);
    if (m && m->is_dir) out.push_back(std::move(p));
  }
  return out;
}

std::string file_extension(const Path& p) {
  const std::string ext = text_of(p.filename().extension());
  // Shorter than 2 means no extension or a lone dot. The three bytes are U+FFFD in UTF-8, the mark
  // for bytes that are not text, and such an extension counts as none. "a.tar.GZ" gives "gz".
  if (ext.size() < 2 || ext.find("\xEF\xBF\xBD") != std::string::npos) return "";
  return unicode_lower(std::string_view(ext).substr(1));
}

std::uint64_t days_since(timeutil::Instant mtime, timeutil::Instant now) {
  // Rounds down: 172,799 seconds are 1 day, 172,800 are 2.
  return timeutil::whole_seconds_between(mtime, now) / 86'400;
}

std::optional<Digest> partial_file_hash(const Path& path, std::uint64_t size) {
  auto p = partial_hash_and_id(path, size);
  if (!p) return std::nullopt;
  return p->digest;
}

// Returns nothing for a failed open, a failed read and a cancel alike; the caller skips the file
// in each case.
std::optional<std::string> full_file_hash(const Path& path, const Cancel& cancel) {
  auto f = platform::SharedReadFile::open_regular(to_long_path(path));
  if (!f) return std::nullopt;
  auto& file = f.value();
  blake3_hasher h;
  blake3_hasher_init(&h);
  std::vector<char> buf(kFullChunk);
  for (;;) {
    // Tested before each chunk of 64 KiB, so a cancel does not wait for the end of a very large
    // file.
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    auto got = file.read(buf.data(), buf.size());
    if (!got) return std::nullopt;
    if (got.value() == 0) break;
    blake3_hasher_update(&h, buf.data(), got.value());
  }
  std::uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, out, sizeof out);
  return hex_of(out, sizeof out);
}

// Entries without metadata and reparse points are dropped, which keeps the walk from following
// links out of the tree or round in a loop. The names are compared in lower case and for files as
// well as folders, so "Target" is left out too.
bool keep_scan_child(const pfs::DirEntry& e) {
  if (!e.meta || e.meta->is_reparse) return false;
  const std::string name = unicode_lower(text_of(e.name));
  return name != ".git" && name != "target" && name != "node_modules";
}

void duplicate_walk_children_filter(const Cancel& cancel, std::vector<pfs::DirEntry>& listing) {
  if (cancel.load(std::memory_order_relaxed)) {
    // With nothing left in the listing the walk has no children to descend into, so a cancel takes
    // effect between folders.
    listing.clear();
    return;
  }
  std::erase_if(listing, [](const pfs::DirEntry& e) { return !keep_scan_child(e); });
}

// ---- folder explorer ----

void directory_scan_thread(const std::shared_ptr<DiskJobs>& jobs, const Path& folder, const JobTicket& ticket,
                           std::uint64_t limit) {
  JobSlot& slot = jobs->explore_job;
  SlotRun run(slot, ticket);
  const auto gen = ticket.generation;
  auto& fs = pfs::file_system();
  auto dir = open_named_dir(fs, to_long_path(folder));
  if (!dir) {
    slot.finish(gen, 0, 0, flag(ticket), fmt::format("폴더 열기 실패: {}", dir.error().text));
    return;
  }
  auto listing = fs.list(*dir.value());
  if (!listing) {
    slot.finish(gen, 0, 0, flag(ticket), fmt::format("폴더 열기 실패: {}", listing.error().text));
    return;
  }
  std::vector<pfs::DirEntry> children;
  // Filtering here makes total the number of children really visited, and makes the later
  // dereference of child.meta valid.
  for (auto& e : listing.value())
    if (e.meta) children.push_back(std::move(e));
  const std::uint64_t total = children.size();
  slot.set_step(gen, 0, total, "");

  StableTopK<DirEntry, decltype(kDirKey)> top(limit, kDirKey);
  std::uint64_t examined = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    if (flag(ticket) || stale(slot, ticket)) break;
    const auto& child = children[i];
    const Path path = folder / child.name;
    const std::string path_text = text_of(path);
    slot.set_step(gen, i, total, path_text);
    // Counted before links are skipped, so a run that was not stopped ends with completed equal to
    // total even when some children are links.
    ++examined;
    const auto& meta = *child.meta;
    if (meta.is_reparse) continue;
    DirEntry entry{text_of(child.name), path_text, meta.is_dir, 0, pfs::exact_path_text(path)};
    if (meta.is_dir) {
      entry.size_bytes = measure_dir_size(path, run.ctx);
    } else {
      entry.size_bytes = meta.size;
      run.ctx.files.fetch_add(1, std::memory_order_relaxed);
      run.ctx.bytes.fetch_add(meta.size, std::memory_order_relaxed);
    }
    // Measuring a folder can take long, so the generation is tested again before publishing; the
    // test at the top of the loop then ends the run.
    if (stale(slot, ticket)) continue;
    if (top.add(std::move(entry))) jobs->dir_entries.set(top.items());
    slot.set_step(gen, i + 1, total, path_text);
  }
  slot.finish(gen, examined, total, flag(ticket), std::nullopt);
}

Status start_directory_scan(const std::shared_ptr<DiskJobs>& jobs, std::string_view path, std::uint64_t limit) {
  // The checks come before begin, so a mistyped folder is reported at once and leaves the running
  // job and the list on show untouched.
  if (trim(path).empty()) return fail(kEmptyFolderBox);
  const std::string expanded = expand_typed_folder(path);
  // No folder has a NUL in its name; the system would read the text only up to it.
  if (expanded.find('\0') != std::string::npos) return fail(fmt::format("폴더를 찾을 수 없습니다: {}", expanded));
  // The text may be an exact form handed out in a list or something typed; the exact form is tried
  // first and plain text is the fallback.
  const Path folder = pfs::path_from_exact_text(expanded).value_or(pfs::path_from_text(expanded));
  auto& fs = pfs::file_system();
  auto meta = fs.stat(to_long_path(folder), Follow::Yes);
  if (!meta || !meta->is_dir) return fail(fmt::format("폴더를 찾을 수 없습니다: {}", expanded));
  // Opening is quick even where listing is slow: the listing runs on the worker.
  {
    auto dir = open_named_dir(fs, to_long_path(folder));
    if (!dir) return fail(fmt::format("폴더 열기 실패: {}", dir.error().text));
  }
  JobTicket ticket = jobs->explore_job.begin(fmt::format("폴더 탐색: {}", expanded), 0);
  jobs->explore_path.set(expanded);
  jobs->dir_entries.set({});
  // At least one row and at most 100: a limit of 0 becomes 1, and 500 becomes 100.
  const std::uint64_t k = std::clamp<std::uint64_t>(limit, 1, 100);
  return start_worker(jobs->explore_job, ticket, 0,
                      [jobs, folder, ticket, k] { directory_scan_thread(jobs, folder, ticket, k); });
}

// ---- large files ----

void large_files_thread(const std::shared_ptr<DiskJobs>& jobs, const std::vector<Path>& roots,
                        const JobTicket& ticket, std::uint64_t min_bytes) {
  JobSlot& slot = jobs->large_files_job;
  const auto gen = ticket.generation;
  const std::uint64_t total = roots.size();
  // Taken once, so the ages of all files are measured against the same moment, however long the
  // walk lasts.
  const timeutil::Instant now = timeutil::to_instant(platform::clock().now());
  auto last = Clock::now();
  StableTopK<LargeFile, decltype(kLargeKey)> top(kLargeFilesShown, kLargeKey);
  auto& fs = pfs::file_system();
  const Cancel& cancel = *ticket.cancel;
  for (std::uint64_t i = 0; i < total && !flag(ticket); ++i) {
    if (stale(slot, ticket)) break;
    const std::string root_text = text_of(roots[i]);
    slot.set_step(gen, i, total, root_text);
    pfs::WalkOptions options;
    options.threads = 2;
    options.filter = [&cancel](std::vector<pfs::DirEntry>& l) { walk_children_filter(cancel, l); };
    // The callback changes top and last without a lock, so it relies on being called by one thread
    // at a time. It returns false to end the walk and true to go on, also for entries it passes
    // over.
    pfs::walk(fs, roots[i], options, [&](const pfs::WalkEntry& e) {
      if (flag(ticket) || stale(slot, ticket)) return false;
      // The error test must come first, because the tests after it read e.meta.
      if (e.is_error() || e.meta->is_dir || e.meta->is_symlink || e.meta->is_reparse) return true;
      const std::uint64_t size = e.meta->size;
      // Counted before the size test, so the progress shows the files met and not just the large
      // ones.
      ticket.files->fetch_add(1, std::memory_order_relaxed);
      ticket.bytes->fetch_add(size, std::memory_order_relaxed);
      if (progress_gate(last)) slot.set_current_path(gen, text_of(e.path()));
      if (size < min_bytes) return true;
      LargeFile f;
      const Path path = e.path();
      f.name = text_of(path.filename());
      f.path = text_of(path);
      f.ext = file_extension(path);
      f.size_bytes = size;
      f.days_since_modified = days_since(e.meta->mtime, now);
      f.modified = local_date(e.meta->mtime);
      f.category_label = large_file_category(f.ext);
      f.exact_path = pfs::exact_path_text(path);
      if (top.add(std::move(f)) && !stale(slot, ticket)) jobs->large_files.set(top.items());
      return true;
    });
    slot.set_step(gen, i + 1, total, root_text);
  }
  slot.finish(gen, total, total, flag(ticket), std::nullopt);
}

Status start_large_files_scan(const std::shared_ptr<DiskJobs>& jobs, std::uint64_t min_mb) {
  // Between 10 and 5000 MiB: 3 becomes 10. The largest value is 5,242,880,000 bytes once
  // multiplied by kMiB, beyond 32 bits but well within the 64 used.
  const std::uint64_t m = std::clamp<std::uint64_t>(min_mb, 10, 5000);
  const auto profile = platform::env_var("USERPROFILE");
  const Path base = profile ? pfs::path_from_text(*profile) : platform::map_windows_path("C:\\Users");
  auto roots = collect_large_file_roots(base);
  const std::uint64_t total = roots.size();
  JobTicket ticket = jobs->large_files_job.begin(fmt::format("대용량 설치·방치 파일 찾기 ({}MB+)", m), total);
  jobs->large_files.set({});
  return start_worker(jobs->large_files_job, ticket, total, [jobs, roots = std::move(roots), ticket, m] {
    large_files_thread(jobs, roots, ticket, m * kMiB);
  });
}

// ---- duplicates ----

CandidateGroups split_by_head_and_tail(CandidateGroups same_size, const StagePace& pace) {
  std::unordered_map<std::pair<std::uint64_t, Digest>, std::vector<DuplicateCandidate>, PairHash> by_partial;
  std::unordered_set<pfs::FileId, IdHash> seen;
  for (auto& list : same_size) {
    if (!pace.next_group()) break;
    if (list.size() < 2) continue;
    for (auto& c : list) {
      if (pace.cancel.load(std::memory_order_relaxed)) break;
      pace.reading(c.path);
      auto p = partial_hash_and_id(c.path, c.size);
      if (!p) continue;
      // Hard links are several names of one file and take no extra space, so only the first name
      // met is kept. An unknown id must bypass the set, or all files without one would pass for a
      // single file.
      if (p->id != pfs::FileId{} && !seen.insert(p->id).second) continue;
      by_partial[{c.size, p->digest}].push_back(std::move(c));
    }
  }
  CandidateGroups out;
  for (auto& [key, list] : by_partial)
    if (list.size() >= 2) out.push_back(std::move(list));
  return out;
}

namespace {

// The first stage: the files of at least `min_bytes` below `root`, by size;
// every file the walk meets counts in the job's totals. Sizes held by one
// file alone are left out.
CandidateGroups collect_same_size(const Path& root, std::uint64_t min_bytes, const JobTicket& ticket,
                                  const StagePace& pace, const std::function<void(const Path&)>& walking) {
  std::unordered_map<std::uint64_t, std::vector<DuplicateCandidate>> by_size;
  pfs::WalkOptions options;
  options.threads = 2;
  options.filter = [&pace](std::vector<pfs::DirEntry>& l) { duplicate_walk_children_filter(pace.cancel, l); };
  pfs::walk(pfs::file_system(), root, options, [&](const pfs::WalkEntry& e) {
    // Asked at each entry, so both a cancel and a newer run end the walk.
    if (!pace.next_group()) return false;
    if (e.is_error() || e.meta->is_dir || e.meta->is_symlink || e.meta->is_reparse) return true;
    const std::uint64_t size = e.meta->size;
    ticket.files->fetch_add(1, std::memory_order_relaxed);
    ticket.bytes->fetch_add(size, std::memory_order_relaxed);
    walking(e.path());
    // start_duplicate_scan sets min_bytes to 1 MiB or more, so empty files never form a group in
    // its scans.
    if (size >= min_bytes) by_size[size].push_back(DuplicateCandidate{size, e.path(), e.meta->mtime});
    return true;
  });
  CandidateGroups out;
  for (auto& [size, list] : by_size)
    if (list.size() >= 2) out.push_back(std::move(list));
  return out;
}

// The most wasteful groups first, at most kGroupsShown. Groups only grow, so
// the list is kept up to date as each one changes.
class ShownGroups {
 public:
  // Whether the list changed.
  bool place(DuplicateGroup* g) {
    // A group already on the list is taken out and put back at its new rank, since its waste has
    // grown. A new one is refused when the list is full and its last group wastes as much or more.
    auto it = std::find(top_.begin(), top_.end(), g);
    if (it != top_.end()) {
      top_.erase(it);
    } else if (top_.size() == kGroupsShown && top_.back()->wasted_bytes >= g->wasted_bytes) {
      return false;
    }
    // Goes past groups of equal waste, so of two equal ones the earlier stays ahead. With 50
    // groups held, an insertion makes 51 and the last is dropped; that group can return when it
    // grows.
    auto at = top_.begin();
    while (at != top_.end() && (*at)->wasted_bytes >= g->wasted_bytes) ++at;
    top_.insert(at, g);
    if (top_.size() > kGroupsShown) top_.pop_back();
    return true;
  }
  // Copies the groups themselves, since the originals go on growing after the list has been
  // published.
  std::vector<DuplicateGroup> copy() const {
    std::vector<DuplicateGroup> out;
    out.reserve(top_.size());
    for (auto* g : top_) out.push_back(*g);
    return out;
  }

 private:
  // Points into the groups map of group_by_content. Pointers to the elements of an unordered_map
  // survive its growth, but erasing a group from the map would leave one dangling.
  std::vector<DuplicateGroup*> top_;
};

// The last stage: files of the same head and tail grouped by the digest of
// their whole content; `publish` gets the shown groups each time they change.
void group_by_content(CandidateGroups same_ends, const StagePace& pace,
                      const std::function<void(std::vector<DuplicateGroup>)>& publish) {
  std::unordered_map<std::string, DuplicateGroup> groups;
  ShownGroups shown;
  for (auto& list : same_ends) {
    if (!pace.next_group()) break;
    for (auto& c : list) {
      if (pace.cancel.load(std::memory_order_relaxed)) break;
      pace.reading(c.path);
      auto hex = full_file_hash(c.path, pace.cancel);
      if (!hex) continue;
      // The key holds the whole hash; the 12 digits in hash_short are for display and decide
      // nothing.
      auto& g = groups[fmt::format("{}:{}", c.size, *hex)];
      if (g.files.empty()) {
        g.hash_short = hex->substr(0, 12);
        g.size_bytes = c.size;
      }
      g.files.push_back(DuplicateFile{text_of(c.path), text_of(c.path.filename()), local_date(c.mtime),
                                      pfs::exact_path_text(c.path)});
      // One file alone wastes nothing, so a group is first shown with its second file. Three files
      // of 5 MiB waste 10 MiB, as one copy is worth keeping.
      if (g.files.size() < 2) continue;
      g.wasted_bytes = g.size_bytes * (g.files.size() - 1);
      if (shown.place(&g)) publish(shown.copy());
    }
  }
}

}  // namespace

void duplicate_scan_thread(const std::shared_ptr<DiskJobs>& jobs, const Path& root, const JobTicket& ticket,
                           std::uint64_t min_bytes) {
  JobSlot& slot = jobs->duplicates_job;
  const auto gen = ticket.generation;
  auto current = [&] { return !flag(ticket) && !stale(slot, ticket); };
  auto last = Clock::now();
  // The three stages share this callback and its `last`, so the pace of path reports carries on
  // from one stage to the next.
  auto report = [&](const Path& p) {
    if (progress_gate(last)) slot.set_current_path(gen, text_of(p));
  };
  const StagePace pace{.next_group = current, .cancel = *ticket.cancel, .reading = report};

  slot.set_step(gen, 0, 3, kStage1);
  auto same_size = collect_same_size(root, min_bytes, ticket, pace, report);
  // The guard keeps a stopped run from announcing a stage it will not do. The later stages are
  // still called, but they ask next_group before touching a group and return at once.
  if (current()) slot.set_step(gen, 1, 3, kStage2);
  auto same_ends = split_by_head_and_tail(std::move(same_size), pace);
  if (current()) slot.set_step(gen, 2, 3, kStage3);
  group_by_content(std::move(same_ends), pace, [&](std::vector<DuplicateGroup> shown) {
    // Tests only the generation, so groups confirmed before a cancel stay visible.
    if (!stale(slot, ticket)) jobs->duplicate_groups.set(std::move(shown));
  });
  slot.finish(gen, 3, 3, flag(ticket), std::nullopt);
}

Status start_duplicate_scan(const std::shared_ptr<DiskJobs>& jobs, std::string_view path, std::uint64_t min_mb) {
  if (trim(path).empty()) return fail(kEmptyFolderBox);
  const std::string expanded = expand_typed_folder(path);
  if (expanded.find('\0') != std::string::npos) return fail(fmt::format("폴더를 찾을 수 없습니다: {}", expanded));
  const Path root = pfs::path_from_exact_text(expanded).value_or(pfs::path_from_text(expanded));
  auto meta = pfs::file_system().stat(to_long_path(root), Follow::Yes);
  if (!meta || !meta->is_dir) return fail(fmt::format("폴더를 찾을 수 없습니다: {}", expanded));
  JobTicket ticket = jobs->duplicates_job.begin(fmt::format("중복 파일 정밀 검사: {}", expanded), 3);
  // 0 means the smallest threshold, 1 MiB; 3 gives 3,145,728 bytes, and values above 2000 count as
  // 2000, which also keeps the product from overflowing.
  const std::uint64_t min_bytes = min_mb == 0 ? kMiB : std::min<std::uint64_t>(min_mb, 2000) * kMiB;
  jobs->duplicate_groups.set({});
  return start_worker(jobs->duplicates_job, ticket, 3,
                      [jobs, root, ticket, min_bytes] { duplicate_scan_thread(jobs, root, ticket, min_bytes); });
}

}  // namespace zov::cleaner
