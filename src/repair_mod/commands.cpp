/*
 * Binds the repair commands to the functions that do the work. Two handlers capture the shared
 * history pointer by value, so the history stays alive as long as they do.
 */
#include "repair_mod/commands.hpp"

#include <string>

#include "repair_mod/repair_actions.hpp"
#include "repair_mod/sfc_summary.hpp"

namespace zov::repair {
namespace {

struct RepairActionArgs {
  std::string action_id;
  static constexpr auto fields() {
    using R = RepairActionArgs;
    return rec::table("RepairActionArgs", rec::field("actionId", &R::action_id));
  }
};

}  // namespace

void register_commands(cmd::Registry& reg, std::shared_ptr<RepairHistory> history) {
  // An unknown id is not caught here: execute_repair_action answers it with a failure.
  reg.add<RepairActionArgs>("run_repair_action", cmd::Task, "복구 작업 오류: {}",
                            [history](const RepairActionArgs& a) { return execute_repair_action(*history, a.action_id); });
  reg.add("get_repair_history", cmd::Now, "", [history] { return get_repair_history(*history); });
  reg.add("parse_sfc_cbs_log", cmd::Task, "CBS.log 분석 오류: {}", [] { return read_sfc_cbs_report(); });
}

}  // namespace zov::repair
