// The commands of the repair part, on the process's repair history
// (AppState::repair_history).
#pragma once

#include <memory>

#include "common/command.hpp"
#include "repair_mod/repair_history.hpp"

namespace zov::repair {

// get_repair_history at once; run_repair_action {actionId} and
// parse_sfc_cbs_log on the pool.
void register_commands(cmd::Registry& reg, std::shared_ptr<RepairHistory> history);

}  // namespace zov::repair
