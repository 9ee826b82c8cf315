// Registration of command bodies, one function per module's commands.
#pragma once

#include "app/bridge.hpp"

namespace zov::app {

void register_core_commands();
void register_monitor_commands();
// The commands declared by the modules over their parts of the state (the
// black box), once the application handle exists.
void register_state_commands(const App& app);

}  // namespace zov::app
