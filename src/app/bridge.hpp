// The command bridge: the shell's single command handler. Each module
// declares the commands it answers (argument record, run mode, task-failure
// text, body) in its own commands.cpp, into cmd::registry(); the bridge
// answers exactly the names registered there, matched as they are. Immediate
// commands run on the main thread, background commands on the growable
// blocking pool. Every call is answered exactly once, on every path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "common/command.hpp"
#include "platform/shell.hpp"

namespace zov::app {

// The shell's command handler: false when no command of that name is
// registered (the shell answers "Command {} not found").
bool invoke_handler(const App& app, platform::InvokeCall& call);

// The sentence the shell answers for an unrecognised name.
std::string command_not_found(std::string_view name);

// What a body receives besides its arguments: the calling window and the
// page's events through the shell.
cmd::Call make_call(const App& app, std::string window_label);

}  // namespace zov::app
