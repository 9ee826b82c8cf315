// Registration of command bodies, one function per module's commands.
#pragma once

#include "app/bridge.hpp"

namespace zov::app {

void register_core_commands();
void register_monitor_commands();
void register_memtest_commands();

}  // namespace zov::app
