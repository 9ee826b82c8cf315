// The commands of the self-updater, on the process's update state
// (AppState::update_state).
#pragma once

#include <memory>

#include "common/command.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::updater {

// get_update_status.
void register_commands(cmd::Registry& reg, std::shared_ptr<UpdateState> state);

}  // namespace zov::updater
