#include "cleaner_mod/deletes.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "cleaner_mod/engine.hpp"
#include "cleaner_mod/tree_delete.hpp"
#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/recycle_bin.hpp"
#include "platform/volumes.hpp"
#include "platform/walker.hpp"

namespace zov::cleaner {

namespace pfs = platform::fs;
using pfs::Follow;
using pfs::Path;
using text::trim;
using text::unicode_lower;
using pfs::PathSemantics;

namespace {

constexpr std::size_t kMaxMessages = 10;
constexpr const char* kProtectedText = "시스템 핵심 폴더나 드라이브 루트는 직접 삭제할 수 없습니다.";
constexpr const char* kLinkText = "심볼릭 링크/정션 폴더는 안전을 위해 삭제하지 않습니다.";
constexpr const char* kNulText = "경로에 NUL 문자가 들어 있어 삭제할 수 없습니다.";
// Written in lower case with backslashes because they are compared with normalised text; an entry
// in another form would never match.
constexpr const char* kWindowsRoots[] = {"c:\\windows", "c:\\program files", "c:\\program files (x86)",
                                         "c:\\programdata", "c:\\users"};
// Top-level folders whose direct children are protected too: "/home/u" is refused, "/home/u/x" is
// not refused by this list.
constexpr const char* kPosixKeepChildren[] = {"home", "usr", "etc", "var", "opt", "srv", "boot", "root", "media", "mnt"};

// Works on the text alone, without the disk. A ".." removes the component before it and is ignored
// when there is none, so "a/../../b" gives just "b".
std::vector<std::string> components(std::string_view s, char sep, bool windows) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last component, which has no separator after it, is
  // taken as well.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != sep) continue;
    std::string c(s.substr(start, i - start));
    start = i + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    if (windows) {  // Win32 drops trailing dots and spaces of a name
      while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
      // A name made of dots alone, such as "...", is empty by now and disappears.
      if (c.empty()) continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  return out;
}

bool protected_windows(const std::string& p, const ProtectedPlaces& places) {
  // Covers empty input, a lone root separator and a bare drive such as "c:".
  if (p.size() <= 2 || p.back() == ':') return true;
  const auto backslashes = std::count(p.begin(), p.end(), '\\');
  for (const char* r : kWindowsRoots) {
    const std::string_view root(r);
    if (p == root) return true;
    // The separator test keeps a mere common beginning from matching: "c:\windows2" is not inside
    // "c:\windows".
    if (p.size() > root.size() && p.starts_with(root) && p[root.size()] == '\\' && backslashes < 3) return true;
  }
  // These places come from the system in any spelling, so they are normalised like the path before
  // the comparison.
  for (const auto& e : places.exact)
    if (!e.empty() && p == normalise_for_protection(e, PathSemantics::Windows)) return true;
  return false;
}

bool protected_posix(const std::string& p, const ProtectedPlaces& places) {
  const auto parts = components(p, '/', false);
  if (p.empty()) return true;
  if (p[0] != '/') return false;  // a relative path is judged in its absolute form by the host test
  // The root itself and every folder directly below it.
  if (parts.size() <= 1) return true;
  if (parts.size() == 2)
    for (const char* k : kPosixKeepChildren)
      if (parts[0] == k) return true;
  for (const auto& e : places.exact)
    if (!e.empty() && p == normalise_for_protection(e, PathSemantics::Posix)) return true;
  return false;
}

std::string trim_text(std::string_view s) { return std::string(trim(s)); }

// The permanent delete's reading of a tree: the first failure ends it,
// unreadable entries are passed over, a link anywhere is refused.
class PermanentSink final : public TreeDeleteSink {
 public:
  bool reparse(const std::function<std::string()>&) override {
    failure = kLinkText;
    return false;
  }
  bool unreadable(const std::function<std::string()>&, const pfs::FsError&) override { return true; }
  bool failed(What what, const std::function<std::string()>&, const pfs::FsError& e) override {
    switch (what) {
      case What::RemoveFile:
        failure = fmt::format("파일 삭제 실패: {}", e.text);
        break;
      case What::RemoveFolder:
      case What::ListFolder:
        failure = fmt::format("폴더 삭제 실패: {}", e.text);
        break;
      case What::Stat:
      case What::OpenFolder:
      case What::Moved:
        failure = fmt::format("메타데이터 조회 실패: {}", e.text);
        break;
    }
    return false;
  }
  void removed_file(std::uint64_t size) override { freed += size; }
  void removed_folder() override {}

  std::uint64_t freed = 0;
  std::optional<std::string> failure;
};

// The bytes of the files of a reached object's tree, walked through the
// folder it was found in: links and mount points are neither followed nor
// counted (a link moved to the trash takes no bytes with it), unreadable
// parts count 0, and nothing about the walk grows with the depth but the
// names along the path.
std::uint64_t size_of_reached(const pfs::Reached& r) {
  if (!r.meta.is_dir || r.meta.is_reparse) return r.meta.is_reparse || r.meta.is_symlink ? 0 : r.meta.size;
  std::uint64_t sum = 0;
  pfs::WalkOptions options;
  options.threads = 2;
  options.filter = [](std::vector<pfs::DirEntry>& listing) {
    std::erase_if(listing, [](const pfs::DirEntry& e) { return !e.meta || e.meta->is_reparse; });
  };
  pfs::walk_child(pfs::file_system(), *r.parent, r.name, r.final_path, options, [&](const pfs::WalkEntry& e) {
    if (!e.is_error() && !e.meta->is_dir && !e.meta->is_symlink && !e.meta->is_reparse) sum += e.meta->size;
    return true;
  });
  return sum;
}

}  // namespace

// Takes the root off, resolves the rest by components and puts the root back, so ".." cannot climb
// above it. For example "\\?\C:\Windows\.\Temp\.." loses its prefix, splits into "C:" and the
// single component "Windows", and comes out as "c:\windows".
std::string normalise_for_protection(std::string_view path, PathSemantics semantics) {
  std::string s = trim_text(path);
  if (semantics == PathSemantics::Posix) {
    const bool absolute = !s.empty() && s[0] == '/';
    const std::string body = join(components(s, '/', false), '/');
    // Lower-cased here too, so "/Home" is judged like "/home" even where the file system tells
    // them apart.
    return unicode_lower(absolute ? "/" + body : body);
  }
  std::replace(s.begin(), s.end(), '/', '\\');
  std::string root;
  std::string_view rest = s;
  // Must be tested before the shorter prefixes: "\\?\UNC\" also begins with "\\?\", and cutting
  // just that would leave "UNC" as a folder name.
  if (rest.starts_with("\\\\?\\UNC\\") || rest.starts_with("\\\\.\\UNC\\")) {
    root = "\\\\";
    rest.remove_prefix(8);
  } else if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\") || rest.starts_with("\\??\\")) {
    rest.remove_prefix(4);
  }
  if (root.empty()) {
    if (rest.size() >= 2 && rest[1] == ':') {
      root = std::string(rest.substr(0, 2));
      rest.remove_prefix(2);
    } else if (rest.starts_with("\\\\")) {
      root = "\\\\";
      rest.remove_prefix(2);
    } else if (rest.starts_with("\\")) {
      root = "\\";
      rest.remove_prefix(1);
    }
  }
  const std::string body = join(components(rest, '\\', true), '\\');
  std::string out;
  // A bare drive stays "c:" with no separator, the form protected_windows recognises; "c:temp"
  // becomes "c:\temp".
  if (root.size() == 2 && root[1] == ':')
    out = body.empty() ? root : root + "\\" + body;
  else
    out = root + body;
  return unicode_lower(out);
}

// A pure text test, so either semantics can be judged on either host.
bool is_protected_path(std::string_view path, PathSemantics semantics, const ProtectedPlaces& places) {
  const std::string p = normalise_for_protection(path, semantics);
  return semantics == PathSemantics::Windows ? protected_windows(p, places) : protected_posix(p, places);
}

// Collected anew on each call, so a later mount is covered; a variable that is not set adds
// nothing.
ProtectedPlaces host_protected_places() {
  ProtectedPlaces places;
  if (auto profile = platform::process_env_var("USERPROFILE")) places.exact.push_back(*profile);
  if (pfs::host_path_semantics() == PathSemantics::Posix) {
    if (auto profile = platform::env_var("USERPROFILE")) places.exact.push_back(*profile);
    if (auto home = platform::process_env_var("HOME")) places.exact.push_back(*home);
    for (const auto& m : platform::mount_points()) places.exact.push_back(pfs::path_text(m));
  }
  return places;
}

// Judges several readings of one path, and a single hit protects it: the text as given, its
// absolute form, the form with its parent resolved, and the fully resolved folder when the text
// ends in a separator or a dot name.
bool is_protected_path(std::string_view path) {
  const auto sem = pfs::host_path_semantics();
  const auto places = host_protected_places();
  if (is_protected_path(path, sem, places)) return true;
  const std::string trimmed = trim_text(path);
  std::error_code ec;
  const Path given = pfs::path_from_text(trimmed);
  const Path absolute = std::filesystem::absolute(given, ec);
  // Without an absolute form the path cannot be judged, so it counts as protected.
  if (ec) return true;
  if (is_protected_path(pfs::path_text(absolute), sem, places)) return true;
  // The parent as the system resolves it (links included), the name as given.
  const Path lexical = absolute.lexically_normal();
  Path name = lexical.filename();
  Path parent = lexical.parent_path();
  // A trailing separator leaves the file name empty: "/a/b/" is split again into the parent "/a"
  // and the name "b".
  if (name.empty()) {
    name = parent.filename();
    parent = parent.parent_path();
  }
  // Catches a protected folder reached through a link: if "/tmp/l" leads to "/", then "/tmp/l/etc"
  // is judged as "/etc". The last name stays unresolved because it stands for the entry itself,
  // even when that is a link.
  const Path real_parent = std::filesystem::canonical(parent, ec);
  if (!ec && is_protected_path(pfs::path_text(real_parent / name), sem, places)) return true;
  // "link/." or "link/" names the folder the link leads to, not the link.
  const auto last = given.filename().native();
  if (last.empty() || given.filename() == "." || given.filename() == "..") {
    const Path real = std::filesystem::canonical(absolute, ec);
    if (!ec && is_protected_path(pfs::path_text(real), sem, places)) return true;
  }
  return false;
}

namespace {

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool names_protected_object(const pfs::Reached& r) {
  const auto sem = pfs::host_path_semantics();
  const auto places = host_protected_places();
  const std::string final_text = pfs::path_text(r.final_path);
  if (is_protected_path(final_text, sem, places)) return true;
  const std::string mine = normalise_for_protection(final_text, sem);
  const char sep = sem == PathSemantics::Windows ? '\\' : '/';
  auto& fs = pfs::file_system();
  for (const auto& place : places.exact) {
    if (place.empty() || has_nul(place)) continue;
    // The place as the system finds it (links and 8.3 names resolved).
    const Path given = pfs::path_from_text(place);
    std::string real;
    if (auto reached = fs.reach(given)) {
      real = pfs::path_text(reached->final_path);
    } else {
      std::error_code ec;
      const Path canon = std::filesystem::canonical(given, ec);
      real = ec ? place : pfs::path_text(canon);
    }
    const std::string theirs = normalise_for_protection(real, sem);
    // The place itself, or a folder that holds it.
    if (theirs == mine || (theirs.size() > mine.size() && theirs.starts_with(mine) &&
                           (theirs[mine.size()] == sep || mine.ends_with(sep))))
      return true;
    // The same object under another name (a bind mount, a hard-linked name).
    if (r.meta.id.known()) {
      if (auto m = fs.stat(given, Follow::Yes); m && m->id == r.meta.id) return true;
    }
  }
  return false;
}

Result<pfs::Reached> reach_for_delete(std::string_view shown, const Path& path) {
  auto reached = pfs::file_system().reach(to_long_path(path));
  if (!reached) {
    const auto& e = reached.error();
    if (e.code == pfs::kLinkOnTheWay) return fail(kLinkText);
    if (e.text.starts_with("no parent")) return fail(kProtectedText);
    return fail(fmt::format("이미 삭제되었거나 없는 경로입니다: {}", shown));
  }
  if (names_protected_object(reached.value())) return fail(kProtectedText);
  return std::move(reached.value());
}

}  // namespace

Result<std::uint64_t> delete_path_permanently(const Path& path) {
  auto reached = pfs::file_system().reach(to_long_path(path));
  if (!reached) return fail(fmt::format("메타데이터 조회 실패: {}", reached.error().text));
  return delete_reached_permanently(reached.value());
}

Result<std::uint64_t> delete_reached_permanently(pfs::Reached& r) {
  auto& fs = pfs::file_system();
  if (r.meta.is_reparse || r.meta.is_symlink) return fail(kLinkText);
  if (!r.meta.is_dir) {
    if (auto rm = fs.remove_reached(r); !rm) return fail(fmt::format("파일 삭제 실패: {}", rm.error().text));
    return r.meta.size;
  }
  PermanentSink sink;
  delete_tree_at(fs, *r.parent, r.name, r.meta, pfs::path_text(r.final_path), sink, /*remove_root=*/false);
  if (sink.failure) return fail(*sink.failure);
  if (auto rm = fs.remove_reached(r); !rm) return fail(fmt::format("폴더 삭제 실패: {}", rm.error().text));
  return sink.freed;
}

std::uint64_t path_size_recursive(const Path& path) {
  auto reached = pfs::file_system().reach(to_long_path(path));
  return reached ? size_of_reached(reached.value()) : 0;
}

Result<std::uint64_t> delete_path(std::string_view path, bool permanent) {
  return delete_path(pfs::path_from_text(path), path, permanent);
}

Result<std::uint64_t> delete_path(const Path& exact, std::string_view shown, bool permanent) {
  if (has_nul(shown) || pfs::path_text(exact).find('\0') != std::string::npos) return fail(kNulText);
  if (is_protected_path(shown) || is_protected_path(pfs::path_text(exact))) return fail(kProtectedText);
  auto reached = reach_for_delete(shown, exact);
  if (!reached) return fail(reached.error());
  pfs::Reached& r = reached.value();
  if (permanent) return delete_reached_permanently(r);
  const std::uint64_t size = size_of_reached(r);
  if (auto moved = platform::recycle_bin().move_reached(pfs::file_system(), r); !moved)
    return fail(fmt::format("휴지통 이동 실패: {}", moved.error()));
  return size;
}

TrashBatchResult trash_paths(const std::vector<std::string>& paths) {
  std::vector<std::pair<Path, std::string>> exact;
  exact.reserve(paths.size());
  for (const auto& p : paths) exact.emplace_back(pfs::path_from_text(p), p);
  return trash_paths(exact);
}

TrashBatchResult trash_paths(const std::vector<std::pair<Path, std::string>>& paths) {
  TrashBatchResult r;
  auto note = [&](std::string m) {
    if (r.messages.size() < kMaxMessages) r.messages.push_back(std::move(m));
  };
  for (const auto& [path, shown] : paths) {
    if (has_nul(shown) || pfs::path_text(path).find('\0') != std::string::npos) {
      note(fmt::format("{}: {}", shown, kNulText));
      continue;
    }
    if (is_protected_path(shown) || is_protected_path(pfs::path_text(path))) {
      note(fmt::format("보호 경로 건너뜀: {}", shown));
      continue;
    }
    auto reached = pfs::file_system().reach(to_long_path(path));
    if (!reached) {
      // A path already gone is not an error; one behind a link is refused.
      if (reached.error().code == pfs::kLinkOnTheWay) note(fmt::format("{}: {}", shown, kLinkText));
      continue;
    }
    if (names_protected_object(reached.value())) {
      note(fmt::format("보호 경로 건너뜀: {}", shown));
      continue;
    }
    const std::uint64_t size = size_of_reached(reached.value());
    if (auto moved = platform::recycle_bin().move_reached(pfs::file_system(), reached.value()); !moved) {
      note(fmt::format("{}: {}", shown, moved.error()));
      continue;
    }
    ++r.moved_count;
    r.freed_bytes += size;
  }
  return r;
}

Result<Path> path_of_request(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBF\xBD";
  if (text.find(kMark) == std::string_view::npos) return pfs::path_from_text(text);
  if (auto exact = pfs::path_from_exact_text(text)) return *exact;
  // A display text: which of the names in its folder does it stand for?
  const Path shown = pfs::path_from_text(text);
  const std::string want = pfs::path_text(shown.filename());
  auto& fs = pfs::file_system();
  auto dir = fs.open_dir(to_long_path(shown.parent_path().empty() ? Path(".") : shown.parent_path()));
  if (!dir) return shown;
  auto listing = fs.list(*dir.value());
  if (!listing) return shown;
  std::optional<Path> match;
  for (const auto& e : listing.value()) {
    if (pfs::path_text(e.name) != want) continue;
    if (match) return fail(fmt::format("이름이 같아 보이는 항목이 여러 개라 어느 것인지 알 수 없습니다: {}", text));
    match = shown.parent_path() / e.name;
  }
  return match.value_or(shown);
}

void forget_deleted_path(DiskJobs& jobs, std::string_view path, PathSemantics semantics) {
  const bool fold = semantics == PathSemantics::Windows;
  const std::string key = fold ? unicode_lower(trim(path)) : trim_text(path);
  // Entries are compared by their exact forms: two names that only look
  // alike stay apart.
  auto same = [&](const std::string& shown, const std::string& exact) {
    const std::string& p = exact.empty() ? shown : exact;
    return (fold ? unicode_lower(p) : p) == key;
  };
  jobs.dir_entries.update(
      [&](std::vector<DirEntry>& v) { std::erase_if(v, [&](const DirEntry& e) { return same(e.path, e.exact_path); }); });
  jobs.large_files.update([&](std::vector<LargeFile>& v) {
    std::erase_if(v, [&](const LargeFile& e) { return same(e.path, e.exact_path); });
  });
  jobs.duplicate_groups.update([&](std::vector<DuplicateGroup>& groups) {
    for (auto& g : groups) {
      if (std::erase_if(g.files, [&](const DuplicateFile& f) { return same(f.path, f.exact_path); }) == 0) continue;
      g.wasted_bytes = g.files.size() > 1 ? (g.files.size() - 1) * g.size_bytes : 0;
    }
    std::erase_if(groups, [](const DuplicateGroup& g) { return g.files.size() < 2; });
  });
}

void forget_deleted_path(DiskJobs& jobs, std::string_view path) {
  forget_deleted_path(jobs, path, pfs::host_path_semantics());
}

}  // namespace zov::cleaner
