// The winget commands of the command bridge.
#pragma once

#include "common/command.hpp"

namespace zov::winget {

void register_commands(cmd::Registry& reg);

}  // namespace zov::winget
