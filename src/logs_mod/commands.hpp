// The commands of the failure analysis that this module answers.
#pragma once

#include "common/command.hpp"

namespace zov::logs {

// analyze_windows_logs {days}: a background task answering LogAnalysis.
void register_commands(cmd::Registry& reg);

}  // namespace zov::logs
