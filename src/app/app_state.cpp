#include "app/app_state.hpp"

#include "app/settings.hpp"
#include "cleaner_mod/disk_jobs.hpp"
#include "memtest_mod/control.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "monitor/shared_system_info.hpp"
#include "repair_mod/repair_history.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::app {

AppState* build_app_state() {
  auto* state = new AppState();  // lives until the process ends
  state->memtest_control = memtest::new_memtest_control();
  state->system_info = monitor::new_shared_system_info();
  state->repair_history = std::make_shared<repair::RepairHistory>();
  state->recorder = monitor::init_blackbox_recorder();
  state->settings_store = init_settings();
  state->update_state = updater::new_update_state();
  state->disk_jobs = cleaner::new_disk_jobs();
  return state;
}

}  // namespace zov::app
