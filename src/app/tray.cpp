#include "app/tray.hpp"

#include <thread>

#include <fmt/format.h>

#include "app/events.hpp"
#include "app/startup.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "settings_mod/settings.hpp"
#include "win_native/win_native.hpp"

namespace zov::app {
namespace {

bool autostart_value_exists() {
  return win_native::reg_value_exists(win_native::RegistryRoot::CurrentUser, settings::kRunKey, settings::kRunValueName);
}

void fill_slot(TrayItemSlot& slot, TrayMenuItem item) {
  std::lock_guard lock(slot.mu);
  slot.item = std::move(item);
}

void stop_recording_if_built(const App& app) {
  if (AppState* state = app.state(); state && state->recorder) state->recorder->stop_recording();
}

// Runs on its own thread.
void toggle_blackbox_thread(const App& app, const std::shared_ptr<monitor::BlackboxRecorder>& recorder) {
  try {
    if (recorder->recording())
      recorder->stop_recording();
    else
      (void)recorder->start_recording();  // a failure shows as "not recording"
    set_tray_recording_state(app, recorder->recording());
  } catch (...) {
  }
}

}  // namespace

Status build_tray(const App& app, const std::optional<platform::IconImage>& icon) {
  platform::DesktopShell& shell = app.shell();
  std::vector<platform::MenuEntry> menu = {
      {"show", std::string(kMenuShowText), false},
      {"toggle_blackbox", std::string(kBlackboxItemIdle), false},
      {"toggle_autostart", std::string(autostart_item_text(autostart_value_exists())), false},
      {"open_logs", std::string(kMenuOpenLogsText), false},
      {"", "", true},
      {"quit", std::string(kMenuQuitText), false},
  };
  // The slots keep the shell's address, so the shell must outlive them.
  if (AppState* state = app.state()) {
    fill_slot(state->tray_blackbox_item, TrayMenuItem{&shell, "toggle_blackbox"});
    fill_slot(state->tray_autostart_item, TrayMenuItem{&shell, "toggle_autostart"});
  }
  return shell.create_tray(kTrayId, icon, kTooltipStandby, menu, /*menu_on_left_click=*/false);
}

void show_main_window(const App& app) {
  auto label = main_window_or_first(get_main_window(app), app);
  if (!label) return;
  platform::DesktopShell& shell = app.shell();
  (void)shell.unminimize_window(*label);
  (void)shell.show_window(*label);
  (void)shell.focus_window(*label);
}

void on_window_event(const App& app, std::string_view label, platform::WindowEvent event, bool& cancel) {
  if (event != platform::WindowEvent::CloseRequested) return;
  // Set before the hide and whatever its outcome, so a failed hide still refuses the close.
  cancel = true;
  (void)app.shell().hide_window(label);
}

void on_tray_icon_event(const App& app, const platform::TrayIconEvent& event) {
  using Kind = platform::TrayIconEvent::Kind;
  if (event.button != platform::MouseButton::Left) return;
  // A click counts on release, so its press is ignored; a double click is taken without looking at
  // the button state.
  bool released_click = event.kind == Kind::Click && event.state == platform::ButtonState::Up;
  if (released_click || event.kind == Kind::DoubleClick) show_main_window(app);
}

void on_tray_menu_event(const App& app, std::string_view item_id) {
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "quit") {
    quit_path(app);
  } else if (item_id == "open_logs") {
    if (AppState* state = app.state(); state && state->recorder)
      (void)win_native::open_in_explorer(monitor::blackbox_dir_string(*state->recorder));
  } else if (item_id == "toggle_blackbox") {
    start_toggle_blackbox_thread(app);
  } else if (item_id == "toggle_autostart") {
    AppState* state = app.state();
    if (!state || !state->settings_store) return;
    auto updated = settings::set_autostart(*state->settings_store, !autostart_value_exists());
    if (!updated) return;
    set_autostart_menu_label(app, updated->auto_start_windows);
    emit_settings_changed(app, updated.value());
  }
}

void start_toggle_blackbox_thread(const App& app) {
  AppState* state = app.state();
  if (!state || !state->recorder) return;
  try {
    std::thread([app, recorder = state->recorder] { toggle_blackbox_thread(app, recorder); }).detach();
  } catch (...) {
  }
}

void quit_path(const App& app) {
  stop_recording_if_built(app);
  app.shell().request_exit(0);
}

Status hide_to_tray(const App& app, std::string_view window_label) {
  auto st = app.shell().hide_window(window_label);
  if (!st) return fail(fmt::format("트레이 최소화 실패: {}", st.error()));
  return ok_status();
}

void quit_app(const App& app) { quit_path(app); }

}  // namespace zov::app
