// The process's entry: builds the shared state, the application context and
// the shell, installs the hooks and runs the event loop until the process ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Everything `main` does; returns the process's exit code.
int app_main(int argc, char** argv);

// Builds AppState, the context and the real shell, then runs.
int run(const std::vector<std::string>& args);

// The hooks on a given shell: set-up, window, command, run, tray and signal
// hooks, all bound to `app`. `args` is the whole command line.
platform::ShellHooks make_hooks(const App& app, std::vector<std::string> args,
                                std::optional<platform::IconImage> tray_icon);

// Runs the event loop of `shell` with the program's hooks.
int run_with_shell(platform::DesktopShell& shell, AppState* state, std::vector<std::string> args,
                   std::optional<platform::IconImage> tray_icon);

// The set-up hook: tray, hidden start, settings, black box auto-start, scheduler.
Status setup_app(const App& app, const std::vector<std::string>& args, const std::optional<platform::IconImage>& tray_icon);

// True when any argument (the program path included) is exactly "--minimized" or "--tray".
bool started_hidden(const std::vector<std::string>& args);

// The label of the window "main", if the shell has it.
std::optional<std::string> get_main_window(const App& app);
// `window` when given, else the first window the shell lists.
std::optional<std::string> main_window_or_first(std::optional<std::string> window, const App& app);

// The run-event hook: the loop's exit stops recording once more.
void on_run_event(const App& app, platform::RunEvent event);
// The launch auto-start: starts autostart_blackbox_thread, a short-lived
// thread that starts recording and, on success, brings the tray in step;
// returns at once.
void start_autostart_blackbox_thread(const App& app);

}  // namespace zov::app
