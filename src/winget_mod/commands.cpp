/*
 * Binds two command names to the winget functions, both run as Task with their own failure text;
 * the upgrade takes its package id from the field appId and keeps the default time-out.
 */
#include "winget_mod/commands.hpp"

#include <string>

#include "winget_mod/winget.hpp"

namespace zov::winget {
namespace {

struct UpgradeArgs {
  std::string app_id;
  static constexpr auto fields() {
    using R = UpgradeArgs;
    return rec::table("UpgradeArgs", rec::field("appId", &R::app_id));
  }
};

}  // namespace

void register_commands(cmd::Registry& reg) {
  reg.add("list_outdated_apps", cmd::Task, "업데이트 목록 조회 오류: {}", [] { return query_outdated_winget_apps(); });
  reg.add<UpgradeArgs>("upgrade_winget_app", cmd::Task, "앱 업데이트 오류: {}",
                       [](const UpgradeArgs& a) { return run_winget_upgrade(a.app_id); });
}

}  // namespace zov::winget
