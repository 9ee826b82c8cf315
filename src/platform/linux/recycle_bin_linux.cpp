// The freedesktop trash of the user's data folder: the entries of files/ and
// their descriptions in info/ are removed (links as links, never followed);
// a trash folder that is itself a link is left alone, so emptying can never
// reach outside the trash.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/recycle_bin.hpp"

namespace zov::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> trash_dir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / "Trash";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local/share/Trash";
  return std::nullopt;
}

bool is_real_dir(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

std::uint32_t hresult_for(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system)
    return kHrAccessDenied;
  return kHrFail;
}

}  // namespace

std::uint32_t empty_recycle_bin() {
  const auto trash = trash_dir();
  if (!trash || !is_real_dir(*trash)) return kHrUnexpected;
  bool removed_any = false;
  std::uint32_t first_failure = kHrOk;
  auto note_failure = [&](const std::error_code& ec) {
    if (first_failure == kHrOk) first_failure = hresult_for(ec);
  };
  for (const char* part : {"files", "info", "expunged"}) {
    const fs::path dir = *trash / part;
    if (!is_real_dir(dir)) continue;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
      note_failure(ec);
      continue;
    }
    for (; it != end; it.increment(ec)) {
      std::error_code rm;
      fs::remove_all(it->path(), rm);
      if (rm)
        note_failure(rm);
      else
        removed_any = true;
    }
    if (ec) note_failure(ec);
  }
  // The size cache describes files/; it goes with them.
  std::error_code ec;
  fs::remove(*trash / "directorysizes", ec);
  if (first_failure != kHrOk) return first_failure;
  return removed_any ? kHrOk : kHrUnexpected;
}

}  // namespace zov::platform
