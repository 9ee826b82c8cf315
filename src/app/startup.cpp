#include "app/startup.hpp"

#include <thread>

#include <fmt/format.h>

#include "app/app_context.hpp"
#include "app/bridge.hpp"
#include "app/events.hpp"
#include "app/tray.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "scheduler_mod/scheduler.hpp"
#include "settings_mod/settings.hpp"

namespace zov::app {

bool started_hidden(const std::vector<std::string>& args) {
  // Matches whole arguments only. "--tray" is what the registry's Run entry passes.
  for (const auto& a : args)
    if (a == "--minimized" || a == "--tray") return true;
  return false;
}

std::optional<std::string> get_main_window(const App& app) {
  if (app.shell().has_window(kMainWindowLabel)) return std::string(kMainWindowLabel);
  return std::nullopt;
}

// Falls back to the first window the shell lists; with no windows the answer is empty and there is
// nothing to hide.
std::optional<std::string> main_window_or_first(std::optional<std::string> window, const App& app) {
  if (window) return window;
  auto labels = app.shell().window_labels();
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

void on_run_event(const App& app, platform::RunEvent event) {
  // Other run events must not end a recording.
  if (event != platform::RunEvent::Exit) return;
  if (AppState* state = app.state(); state && state->recorder) state->recorder->stop_recording();
}

namespace {

// Runs on its own thread; a failure leaves the tray as it was.
void autostart_blackbox_thread(const App& app, const std::shared_ptr<monitor::BlackboxRecorder>& recorder) {
  try {
    if (recorder->start_recording()) set_tray_recording_state(app, recorder->recording());
  } catch (...) {
  }
}

}  // namespace

void start_autostart_blackbox_thread(const App& app) {
  AppState* state = app.state();
  if (!state || !state->recorder) return;
  try {
    std::thread([app, recorder = state->recorder] { autostart_blackbox_thread(app, recorder); }).detach();
  } catch (...) {
  }
}

Status setup_app(const App& app, const std::vector<std::string>& args, const std::optional<platform::IconImage>& tray_icon) {
  if (auto st = build_tray(app, tray_icon); !st) return st;

  bool hidden = started_hidden(args);
  if (hidden) {
    if (auto label = main_window_or_first(get_main_window(app), app)) (void)app.shell().hide_window(*label);
  }

  // Also brings autoStartWindows in step with the registry.
  bool autostart_blackbox = false;
  if (AppState* state = app.state(); state && state->settings_store)
    autostart_blackbox = settings::get_app_settings(*state->settings_store).auto_start_blackbox;

  // A hidden launch (start with Windows) always records; a visible one only
  // when the setting asks for it.
  if (hidden || autostart_blackbox) start_autostart_blackbox_thread(app);
  // The scheduler decides for itself whether anything is due.
  if (AppState* state = app.state(); state && state->scheduler)
    state->scheduler->start([app](const settings::AppSettings& s) { emit_settings_changed(app, s); });
  return ok_status();
}

platform::ShellHooks make_hooks(const App& app, std::vector<std::string> args, std::optional<platform::IconImage> tray_icon) {
  platform::ShellHooks hooks;
  // The hooks hold app by reference, so it must outlive them; the arguments and the icon are owned
  // by the setup closure.
  hooks.setup = [&app, args = std::move(args), tray_icon] { return setup_app(app, args, tray_icon); };
  hooks.window_event = [&app](std::string_view label, platform::WindowEvent ev, bool& cancel) {
    on_window_event(app, label, ev, cancel);
  };
  hooks.invoke = [&app](platform::InvokeCall& call) { return invoke_handler(app, call); };
  hooks.run_event = [&app](platform::RunEvent ev) { on_run_event(app, ev); };
  hooks.tray_icon_event = [&app](const platform::TrayIconEvent& ev) { on_tray_icon_event(app, ev); };
  hooks.tray_menu_event = [&app](std::string_view id) { on_tray_menu_event(app, id); };
  hooks.quit_signal = [&app] { quit_path(app); };
  return hooks;
}

int run_with_shell(platform::DesktopShell& shell, AppState* state, std::vector<std::string> args,
                   std::optional<platform::IconImage> tray_icon) {
  // The handle lives as long as the process: detached threads may hold it.
  static App* app = nullptr;
  // Never deleted, which keeps the references in the hooks valid through late callbacks.
  app = new App(shell, state);
  return shell.run(make_hooks(*app, std::move(args), std::move(tray_icon)));
}

}  // namespace zov::app
