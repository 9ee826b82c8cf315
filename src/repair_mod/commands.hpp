// The repair module's commands.
#pragma once

#include <memory>

#include "common/command.hpp"
#include "repair_mod/repair_history.hpp"

namespace zov::repair {

// run_repair_action {actionId} and parse_sfc_cbs_log, on the pool.
void register_commands(cmd::Registry& reg, std::shared_ptr<RepairHistory> history);

}  // namespace zov::repair
