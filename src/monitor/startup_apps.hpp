// The programs started at log-on from the Run keys, each with a hint of what
// kind of program it is. Read afresh on every call; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"

namespace zov::monitor {

struct StartupApp {
  std::string name;
  std::string command;
  std::string scope;        // "현재 사용자" or "전체 시스템"
  std::string impact_hint;  // see startup_impact_hint

  static constexpr auto fields() {
    using R = StartupApp;
    return rec::table("StartupApp", rec::field("name", &R::name), rec::field("command", &R::command),
                      rec::field("scope", &R::scope), rec::field("impactHint", &R::impact_hint));
  }
};

// The first keyword table (security/banking, heavy resident apps,
// cloud/updaters) with a keyword inside the lower-cased "name data"; "일반"
// when none matches.
std::string_view startup_impact_hint(std::string_view name, std::string_view data);

// The current user's Run values first, then the local machine's; neither
// sorted nor de-duplicated. An unreadable key contributes nothing.
std::vector<StartupApp> collect_startup_apps();

}  // namespace zov::monitor
