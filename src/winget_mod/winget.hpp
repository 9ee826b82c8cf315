// The outdated-application list and the upgrade of one package through winget,
// the Windows Package Manager's command-line client. All we know of winget is
// what it prints; nothing is stored.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"
#include "repair_mod/action_result.hpp"

namespace zov::winget {

struct WingetApp {
  std::string name;
  std::string id;
  std::string current_version;
  std::string available_version;
  std::string source;  // "winget" or "msstore"

  bool operator==(const WingetApp&) const = default;

  static constexpr auto fields() {
    using R = WingetApp;
    return rec::table("WingetApp", rec::field("name", &R::name), rec::field("id", &R::id),
                      rec::field("currentVersion", &R::current_version),
                      rec::field("availableVersion", &R::available_version), rec::field("source", &R::source));
  }
};

// One trimmed table line as a package row: the shortest name followed by two
// or more white-space characters, then the id, the installed and the available
// version, and the source as the last word ("winget" or "msstore"). White
// space is Unicode White_Space, counted in code points.
std::optional<WingetApp> match_package_row(std::string_view trimmed_line);

// winget's output as UTF-8 text: UTF-16LE (as winget writes to a pipe when
// the console's code page says so: a byte-order mark, or NULs in the high
// bytes) decoded, a UTF-8 byte-order mark dropped, invalid sequences as
// U+FFFD.
std::string decode_winget_output(std::string_view raw);

// The rows of `winget upgrade` output (raw bytes): everything after the first
// separator line (ten or more "-"); no separator gives no rows. A row whose
// id winget cut short to fit its column (ending in "…") is left out: that id
// names no package, and an upgrade by it would fail or reach another one.
std::vector<WingetApp> parse_upgrade_table(std::string_view output);

inline constexpr const char* kOptionLikeIdText = "패키지 ID는 '-'로 시작할 수 없습니다: {}";

// winget gets no time-out of its own: these bound a hung client so that it
// cannot hold a worker for good. An upgrade runs the package's installer.
inline constexpr std::chrono::milliseconds kListTimeout{std::chrono::minutes(10)};
inline constexpr std::chrono::milliseconds kUpgradeTimeout{std::chrono::hours(1)};

Result<std::vector<WingetApp>> query_outdated_winget_apps(std::chrono::milliseconds timeout = kListTimeout);
Result<repair::ActionResult> run_winget_upgrade(std::string_view app_id,
                                                std::chrono::milliseconds timeout = kUpgradeTimeout);

}  // namespace zov::winget
