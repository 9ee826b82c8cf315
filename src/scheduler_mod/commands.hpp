// The manual run of the automatic checks.
#pragma once

#include <memory>

#include "common/command.hpp"
#include "scheduler_mod/scheduler.hpp"

namespace zov::scheduler {

// run_scheduled_tasks_now, on the pool: the run whatever the schedule says,
// then "settings-changed" with the new settings, which are also the answer.
void register_commands(cmd::Registry& reg, std::shared_ptr<Scheduler> scheduler);

}  // namespace zov::scheduler
