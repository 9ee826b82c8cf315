/*
 * Reads the Run values under two registry roots and labels each with a hint found by keyword
 * search. collect_startup_apps walks the roots in order and passes each name and command through
 * startup_impact_hint, which scans a constant table. Nothing else is kept between calls.
 */
#include "monitor/startup_apps.hpp"

#include <array>
#include <initializer_list>

#include "common/text.hpp"
#include "win_native/win_native.hpp"

namespace zov::monitor {

namespace {

constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct HintTable {
  std::string_view hint;
  std::initializer_list<std::string_view> keywords;
};

// Keywords must be written in lower case, because they are compared with lower-cased text.
const std::array<HintTable, 3>& hint_tables() {
  static const std::array<HintTable, 3> tables = {{
      {"보안/금융 모듈",
       {"crossex", "veraport", "wizvera", "ahnlab", "nprotect", "touchen", "inisafe", "delfino", "iniline", "markany",
        "vestcert"}},
      {"무거운 상주 앱", {"docker", "discord", "adobe", "ccxprocess", "teams", "slack", "figma", "kakao", "spotify", "steam"}},
      {"클라우드/업데이터", {"onedrive", "updater", "update", "dropbox", "gdrive"}},
  }};
  return tables;
}

}  // namespace

std::string_view startup_impact_hint(std::string_view name, std::string_view data) {
  std::string haystack(name);
  // The space stops a keyword from forming across the end of the name and the start of the
  // command.
  haystack += ' ';
  haystack += data;
  haystack = text::unicode_lower(haystack);
  // Table order settles ties: "Adobe Updater" holds both "adobe" and "updater" and takes the
  // second table's hint.
  for (const auto& table : hint_tables())
    for (std::string_view keyword : table.keywords)
      if (haystack.find(keyword) != std::string::npos) return table.hint;
  return "일반";
}

std::vector<StartupApp> collect_startup_apps() {
  std::vector<StartupApp> apps;
  const std::pair<win_native::RegistryRoot, std::string_view> scopes[] = {
      {win_native::RegistryRoot::CurrentUser, "현재 사용자"},
      {win_native::RegistryRoot::LocalMachine, "전체 시스템"},
  };
  for (const auto& [root, scope] : scopes) {
    for (auto& [name, data] : win_native::reg_enum_string_values(root, kRunKey)) {
      StartupApp app;
      // Must come before the moves below, which empty the strings it reads.
      app.impact_hint = std::string(startup_impact_hint(name, data));
      app.name = std::move(name);
      app.command = std::move(data);
      app.scope = std::string(scope);
      apps.push_back(std::move(app));
    }
  }
  return apps;
}

}  // namespace zov::monitor
