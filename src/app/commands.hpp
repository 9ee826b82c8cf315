// The commands of the application core (settings, Explorer, the tray) and
// the one function that registers every module's commands.
#pragma once

#include <string>

#include "app/app_state.hpp"
#include "common/command.hpp"
#include "settings_mod/settings.hpp"

namespace zov::app {

struct SaveSettingsArgs {
  settings::AppSettings settings;
  static constexpr auto fields() {
    using R = SaveSettingsArgs;
    return rec::table("SaveSettingsArgs", rec::field("settings", &R::settings));
  }
};

struct OpenPathArgs {
  std::string path;
  static constexpr auto fields() {
    using R = OpenPathArgs;
    return rec::table("OpenPathArgs", rec::field("path", &R::path));
  }
};

// get_app_settings, save_app_settings, open_in_explorer, hide_to_tray and
// quit_app, on the application handle (its settings store, tray and shell).
void register_commands(cmd::Registry& reg, const App& app);

// Every module's commands with its part of the state: the core's, then
// monitoring, repair and the updater. Start-up calls it once with
// cmd::registry(); a test calls it on a registry of its own.
void register_all_commands(cmd::Registry& reg, const App& app);

}  // namespace zov::app
