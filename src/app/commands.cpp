#include "app/commands.hpp"

#include "app/events.hpp"
#include "common/command.hpp"
#include "monitor/blackbox_commands.hpp"

namespace zov::app {

void register_all_commands() {
  static const bool once = [] {
    register_core_commands();
    register_monitor_commands();
    return true;
  }();
  (void)once;
}

void register_state_commands(const App& app) {
  AppState* state = app.state();
  if (!state) return;
  if (state->recorder)
    monitor::register_blackbox_commands(cmd::registry(), state->recorder,
                                        [app](bool recording) { set_tray_recording_state(app, recording); });
}

}  // namespace zov::app
