/*
 * Binds command names to their bodies and hands each module the part of the state it works on.
 * Bodies capture shared pointers or a copy of the application handle, so they stay usable after
 * registration returns. The state must already exist, because it is dereferenced while
 * registering, but its parts may still be empty pointers, as they are when only the command list
 * is exported.
 */
#include "app/commands.hpp"

#include "ai_mod/commands.hpp"
#include "app/events.hpp"
#include "app/tray.hpp"
#include "cleaner_mod/commands.hpp"
#include "cleaner_mod/engine.hpp"
#include "logs_mod/commands.hpp"
#include "logs_mod/failure_commands.hpp"
#include "logs_mod/log_analysis.hpp"
#include "memtest_mod/commands.hpp"
#include "memtest_mod/control.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "monitor/commands.hpp"
#include "repair_mod/commands.hpp"
#include "report_mod/commands.hpp"
#include "scheduler_mod/commands.hpp"
#include "updater_mod/commands.hpp"
#include "win_native/win_native.hpp"
#include "winget_mod/commands.hpp"

namespace zov::app {

void register_commands(cmd::Registry& reg, const App& app) {
  const std::shared_ptr<settings::SettingsStore> store = app.state()->settings_store;

  reg.add("get_app_settings", cmd::Now, "", [store] { return settings::get_app_settings(*store); });

  // The "{}" receives the text of an exception; an error returned by the body reaches the caller
  // without this prefix.
  reg.add<SaveSettingsArgs>("save_app_settings", cmd::Task, "설정 저장 오류: {}",
                            [store, app](const cmd::Call& call, const SaveSettingsArgs& a) -> Result<settings::AppSettings> {
                              auto saved = settings::apply_settings(*store, a.settings);
                              // A failed save returns before the tray label and the event, so
                              // neither shows settings that were refused.
                              if (!saved) return fail(saved.error());
                              // Label and event use the record that apply_settings answered, not
                              // the one the page sent, since the two may differ.
                              set_autostart_menu_label(app, saved->auto_start_windows);
                              call.emit(settings::kEventSettingsChanged, rec::write(saved.value()));
                              return saved;
                            });

  reg.add<OpenPathArgs>("open_in_explorer", cmd::Now, "",
                        [](const OpenPathArgs& a) { return win_native::open_in_explorer(a.path); });

  reg.add("hide_to_tray", cmd::Now, "", [app](const cmd::Call& call) { return hide_to_tray(app, call.window_label); });

  // Unit gives the command a successful answer, as quit_app itself supplies no value here.
  reg.add("quit_app", cmd::Now, "", [app] {
    quit_app(app);
    return Unit{};
  });
}

void register_all_commands(cmd::Registry& reg, const App& app) {
  // Copy the parts below into the bodies and dereference them only when a body runs; doing it here
  // would break registration with an empty state.
  AppState& state = *app.state();
  register_commands(reg, app);
  monitor::register_commands(reg, state.system_info);
  memtest::register_commands(reg, state.memtest_control);
  // The recorder's commands get the tray update as a callback taking the new recording state.
  monitor::register_blackbox_commands(reg, state.recorder,
                                      [app](bool recording) { set_tray_recording_state(app, recording); });
  logs::register_commands(reg);
  logs::register_failure_commands(reg);
  ai::register_commands(reg);
  repair::register_commands(reg, state.repair_history);
  report::register_commands(reg, state.repair_history,
                            report::ReportFeeds{logs::analyze_event_logs, cleaner::quick_rule_scan,
                                                [memtest = state.memtest_control] {
                                                  return memtest::get_memory_test_status(*memtest);
                                                }});
  winget::register_commands(reg);
  updater::UpdaterHooks update_hooks;
  // The settings are read each time the hook is called, so a changed server address applies
  // without registering again.
  update_hooks.settings_server_url = [store = state.settings_store] { return settings::get_app_settings(*store).update_server_url; };
  update_hooks.stop_recording = [recorder = state.recorder] {
    if (recorder) recorder->stop_recording();
  };
  update_hooks.request_exit = [app] { quit_path(app); };
  updater::register_commands(reg, state.update_state, std::move(update_hooks));
  cleaner::register_commands(reg, state.disk_jobs);
  scheduler::register_commands(reg, state.scheduler);
}

}  // namespace zov::app
