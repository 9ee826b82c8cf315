// The crash dump files of the two usual folders, newest first.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "logs_mod/log_analysis.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace zov::logs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMinidumpFolder = "C:\\Windows\\Minidump";

// A file name's extension is "dmp" ignoring ASCII case: the text after the
// last dot, the dot not being the name's first character.
bool has_dmp_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return text::iequals_ascii(name.substr(dot + 1), "dmp");
}

// Joins a folder text and a file name with the folder's own separator (a
// Windows folder "C:\..." takes a backslash).
std::string join_folder(std::string_view folder, std::string_view name) {
  const char sep = folder.find('\\') != std::string_view::npos || (folder.size() >= 2 && folder[1] == ':') ? '\\' : '/';
  std::string out(folder);
  if (!out.empty() && out.back() != sep) out.push_back(sep);
  out += name;
  return out;
}

// Read through the file-system layer, which holds any date a file carries
// (the standard library's file clock wraps outside 1677 to 2262).
std::string modified_text(const fs::directory_entry& e) {
  auto meta = platform::fs::file_system().stat(e.path(), platform::fs::Follow::Yes);
  if (!meta) return "";
  return timeutil::format_local(meta->mtime, timeutil::kDateTime);
}

struct Found {
  MinidumpFile file;
  bool kernel = false;
};

void list_folder(const std::string& folder_text, const fs::path& host_folder, bool kernel, std::vector<Found>& out) {
  std::error_code ec;
  fs::directory_iterator it(host_folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    const std::string name = platform::path_to_text(e.path().filename());
    if (!has_dmp_extension(name)) continue;
    Found f;
    f.kernel = kernel;
    f.file.file_name = name;
    f.file.path = join_folder(folder_text, name);
    f.file.modified = modified_text(e);
    std::error_code sec;
    const auto size = e.is_regular_file(sec) ? e.file_size(sec) : 0;
    f.file.size_bytes = sec ? 0 : size;
    out.push_back(std::move(f));
  }
}

}  // namespace

DumpListing list_dump_listing() {
  std::vector<Found> found;
  list_folder(std::string(kMinidumpFolder), platform::map_windows_path(kMinidumpFolder), true, found);
  if (auto local = platform::env_var("LOCALAPPDATA")) {
    const std::string folder = join_folder(*local, "CrashDumps");
    list_folder(folder, platform::map_windows_path(folder), false, found);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.file.modified > b.file.modified; });
  if (found.size() > 40) found.resize(40);
  DumpListing listing;
  for (auto& f : found) {
    if (f.kernel) ++listing.kernel_dumps;
    listing.files.push_back(std::move(f.file));
  }
  return listing;
}

std::vector<MinidumpFile> list_dump_files() { return list_dump_listing().files; }

}  // namespace zov::logs
