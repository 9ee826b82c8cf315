// Deletes from the disk tools: one path to the recycle bin or for good, or
// several paths to the recycle bin, each behind the protected-path test; then
// the deleted paths are pruned from the cached explorer, large-file and
// duplicate results.
//
// The protected-path test judges the normalised path: ".", "..", doubled
// separators, a "\\?\" prefix and trailing dots are resolved first, so no
// spelling of a protected folder slips past it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleaner_mod/disk_jobs.hpp"
#include "common/record.hpp"
#include "common/result.hpp"
#include "platform/fs.hpp"

namespace zov::cleaner {

struct TrashBatchResult {
  std::uint64_t moved_count = 0;
  std::uint64_t freed_bytes = 0;
  std::vector<std::string> messages;
};

// What beyond the fixed roots is protected: the user's profile and, on
// Linux, the home folder and every mount point.
struct ProtectedPlaces {
  std::vector<std::string> exact;
};

// The path as the test compares it: under Windows semantics lower-cased,
// '\' separated, the prefixes "\\?\" and "\\.\" dropped, "." and ".."
// resolved, doubled separators and each component's trailing dots and spaces
// removed, no trailing '\'; under POSIX semantics the same with '/'.
std::string normalise_for_protection(std::string_view path, platform::fs::PathSemantics semantics);

bool is_protected_path(std::string_view path, platform::fs::PathSemantics semantics, const ProtectedPlaces& places);
// The host's semantics and places; the absolute form of the path, and on
// Linux the path with its parent resolved, are judged too.
bool is_protected_path(std::string_view path);
// Whether a place, spelled as the system reached it (no links), is a
// protected folder, the same object as one (`id`, when known), or a folder
// that holds one (deleting it would delete the protected folder too).
bool is_protected_place(const platform::fs::Path& real, const platform::fs::FileId& id);
ProtectedPlaces host_protected_places();

// The freed bytes, or one of the delete texts. The path is resolved once
// (platform::fs::FileSystem::reach, no link followed) and the object reached
// is what is judged and what is deleted or moved: a protected folder under
// any spelling, a folder that holds one, and a path through a link are
// refused; renaming or relinking a parent after the check changes nothing.
// `exact` is the file-system path, `shown` the text the messages quote.
Result<std::uint64_t> delete_path(std::string_view path, bool permanent);
Result<std::uint64_t> delete_path(const platform::fs::Path& exact, std::string_view shown, bool permanent);
Result<std::uint64_t> delete_path_permanently(const platform::fs::Path& path);
// The permanent delete of an object already reached and judged.
Result<std::uint64_t> delete_reached_permanently(platform::fs::Reached& reached);
// The bytes of the files of a tree. Links are never followed out of it and
// count 0, as do mount points and what cannot be read; the memory and the
// open folders of the walk do not grow with the depth. Never fails.
std::uint64_t path_size_recursive(const platform::fs::Path& path);
TrashBatchResult trash_paths(const std::vector<std::string>& paths);
// The same with each path's exact form and the text its messages quote.
TrashBatchResult trash_paths(const std::vector<std::pair<platform::fs::Path, std::string>>& paths);

// The file a request's path text names: an exact form (as the lists hand
// out) is decoded; a display text whose U+FFFD stands for bytes that are not
// text is matched against the names in its folder, and refused when two of
// them look alike (the text could name either); any other text is itself.
Result<platform::fs::Path> path_of_request(std::string_view text);

// Removes exact matches (after trimming; under Windows semantics regardless
// of case) from the three cached lists.
void forget_deleted_path(DiskJobs& jobs, std::string_view path, platform::fs::PathSemantics semantics);
void forget_deleted_path(DiskJobs& jobs, std::string_view path);

}  // namespace zov::cleaner

namespace zov::rec {

// Sent as the array [movedCount, freedBytes, messages].
template <>
struct Codec<cleaner::TrashBatchResult> {
  static json::Json write(const cleaner::TrashBatchResult& r) {
    json::Json out = json::Json::array();
    out.push_back(Codec<std::uint64_t>::write(r.moved_count));
    out.push_back(Codec<std::uint64_t>::write(r.freed_bytes));
    out.push_back(Codec<std::vector<std::string>>::write(r.messages));
    return out;
  }
  static Result<cleaner::TrashBatchResult> read(const json::Value& v) {
    if (v.kind != json::Value::Kind::Array || v.items.size() != 3) return fail(json::invalid_type(v, "a sequence of 3"));
    auto m = Codec<std::uint64_t>::read(v.items[0]);
    if (!m) return fail(m.error());
    auto f = Codec<std::uint64_t>::read(v.items[1]);
    if (!f) return fail(f.error());
    auto t = Codec<std::vector<std::string>>::read(v.items[2]);
    if (!t) return fail(t.error());
    return cleaner::TrashBatchResult{m.value(), f.value(), std::move(t).value()};
  }
  static std::string kind() { return "TrashBatchResult"; }
  static void describe(Catalog& catalog) {
    catalog.add(RecordInfo{kind(), {}, {rec::kind<std::uint64_t>(), rec::kind<std::uint64_t>(), rec::kind<std::vector<std::string>>()}});
  }
};

}  // namespace zov::rec
