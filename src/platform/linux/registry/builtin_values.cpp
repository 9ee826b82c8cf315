// What the system itself supplies: the keys every Windows installation has,
// and the values Linux has a fact for (ProductName from os-release, the build
// number from the kernel release, two DWORDs of a default installation).
#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "common/text.hpp"
#include "platform/linux/registry/parts.hpp"

namespace zov::platform::linux_registry {

namespace fs = std::filesystem;

namespace {

// Answers from fixed tables and system files, without the store: which keys exist from the start,
// and a few HKLM values worked out anew on each call. Both public functions expect an id already
// normalized and lower-cased by key_id; the tables keep their usual spelling and are lowered while
// comparing. A system file that can't be read leaves its value out and doesn't fail the call.
constexpr std::string_view kNtCurrentVersion = "software\\microsoft\\windows nt\\currentversion";

// Keys present on every Windows installation.
constexpr std::array<std::string_view, 8> kUserKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
    "Software\\Classes",
    "Environment",
    "Control Panel\\Desktop",
    "Console",
};
// These paths are lower-cased for comparison but not normalized, so an entry must have no doubled
// or trailing backslash.
constexpr std::array<std::string_view, 8> kMachineKeys = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "SOFTWARE\\Classes",
    "SYSTEM\\CurrentControlSet\\Control\\CrashControl",
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power",
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
    "SYSTEM\\CurrentControlSet\\Services",
};

std::optional<std::string> os_release_pretty_name(const fs::path& root) {
  // The first file that can be read decides, even if it has no PRETTY_NAME. The names carry no
  // leading slash because joining an absolute path would discard root.
  for (const char* rel : {"etc/os-release", "usr/lib/os-release"}) {
    auto text = read_file(root / rel);
    if (!text) continue;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      std::string_view v = text::trim_ascii(std::string_view(line).substr(12));
      std::string out;
      if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
        char q = v[0];
        // The value ends at the matching quote and the rest of the line is ignored; without a
        // closing quote it runs to the end.
        for (std::size_t i = 1; i < v.size() && v[i] != q; ++i) {
          // As in a shell, a backslash escapes only inside double quotes: "A \"B\"" gives A "B",
          // while in single quotes the backslash stays.
          if (q == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
          out.push_back(v[i]);
        }
      } else {
        out = std::string(v);
      }
      return out;
    }
    return std::string("Linux");  // the file's own default for a missing PRETTY_NAME
  }
  return std::nullopt;
}

std::optional<std::string> kernel_build_number(const fs::path& proc_root) {
  auto text = read_file(proc_root / "sys/kernel/osrelease");
  if (!text) return std::nullopt;
  std::string_view s = text::trim_ascii(*text);
  // Parts that are absent stay 0, so "6.1" gives 60100.
  unsigned parts[3] = {0, 0, 0};
  const char* p = s.data();
  const char* end = s.data() + s.size();
  for (int i = 0; i < 3 && p < end; ++i) {
    auto r = std::from_chars(p, end, parts[i]);
    if (r.ec != std::errc()) {
      // Without a leading number there is no build number at all; a later part that doesn't parse
      // just stays 0, so "6.x" gives 60000.
      if (i == 0) return std::nullopt;
      break;
    }
    p = r.ptr;
    // Only a dot leads on to the next part, so "6.1.0-18-amd64" stops at the dash and 18 is never
    // read.
    if (p < end && *p == '.') ++p;
    else break;
  }
  // The caps keep a large patch from running into the minor: "5.4.250" gives 50499, where 50650
  // would read as 5.6.50. The major is widened first, so the product can't overflow.
  const std::uint64_t build = std::uint64_t(parts[0]) * 10000 + std::min(parts[1], 99u) * 100 + std::min(parts[2], 99u);
  return std::to_string(build);
}

}  // namespace

std::vector<StoredValue> builtin_values(RegHive hive, std::string_view id, const LinuxRegistryPaths& paths) {
  std::vector<StoredValue> out;
  if (hive != RegHive::LocalMachine) return out;
  if (id == kNtCurrentVersion) {
    if (auto n = os_release_pretty_name(paths.os_release_root)) out.push_back({u"ProductName", 1, reg_sz_bytes(*n)});
    if (auto b = kernel_build_number(paths.proc_root)) out.push_back({u"CurrentBuildNumber", 1, reg_sz_bytes(*b)});
  } else if (id == "system\\currentcontrolset\\control\\crashcontrol") {
    // Type 4 is REG_DWORD, stored as the four bytes 01 00 00 00.
    out.push_back({u"AutoReboot", 4, le_bytes(1, 4)});
  } else if (id == "system\\currentcontrolset\\control\\session manager\\power") {
    out.push_back({u"HiberbootEnabled", 4, le_bytes(1, 4)});
  }
  return out;
}

// Parents count as existing, so "software\microsoft" is found through the keys below it, and the
// empty id, the hive itself, is always found.
bool builtin_key_exists(RegHive hive, std::string_view id) {
  auto check = [&](const auto& list) {
    for (auto k : list)
      if (is_self_or_ancestor(id, key_id(k))) return true;
    return false;
  };
  return hive == RegHive::CurrentUser ? check(kUserKeys) : check(kMachineKeys);
}

}  // namespace zov::platform::linux_registry
