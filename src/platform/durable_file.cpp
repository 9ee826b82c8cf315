/*
 * Names temporary files after their target and the writing process, and clears a folder of those
 * whose process is gone. The name is the only record: one function composes it, another takes it
 * apart, and the sweep judges by the pid inside.
 */
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "platform/durable_file.hpp"
#include "platform/sysinfo.hpp"

namespace zov::platform {
namespace {

constexpr std::string_view kMarker = ".tmp-";

std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string durable_temporary_name(std::string_view target_name, std::uint32_t pid, unsigned n) {
  return fmt::format(".{}{}{}-{}", target_name, kMarker, pid, n);
}

std::optional<DurableTemporary> parse_durable_temporary_name(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  // The last marker counts, so a target containing ".tmp-" itself comes back whole. In
  // ".a.json.tmp-42-3" the marker is at 7, giving "a.json" and pid 42.
  const auto marker = name.rfind(kMarker);
  if (marker == std::string_view::npos || marker < 2) return std::nullopt;
  const std::string_view numbers = name.substr(marker + kMarker.size());
  const auto dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto pid = decimal(numbers.substr(0, dash));
  if (!pid || *pid > UINT32_MAX || !decimal(numbers.substr(dash + 1))) return std::nullopt;
  return DurableTemporary{std::string(name.substr(1, marker - 1)), static_cast<std::uint32_t>(*pid)};
}

std::size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                     const std::function<bool(std::string_view)>& ours) {
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto temp = parse_durable_temporary_name(it->path().filename().string());
    if (!temp || !ours(temp->target_name)) continue;
    // A running process may still be writing its file; a reused pid merely keeps the file for a
    // later sweep.
    if (temp->pid == current_pid() || process_exists(temp->pid)) continue;
    // A separate error code, so that one file that cannot be removed does not end the loop.
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    if (std::filesystem::remove(it->path(), sec)) ++removed;
  }
  return removed;
}

}  // namespace zov::platform
