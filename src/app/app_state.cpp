#include "app/app_state.hpp"

#include "cleaner_mod/disk_jobs.hpp"
#include "memtest_mod/control.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "monitor/shared_system_info.hpp"
#include "platform/data_dir.hpp"
#include "repair_mod/repair_history.hpp"
#include "report_mod/report_page.hpp"
#include "scheduler_mod/scheduler.hpp"
#include "settings_mod/settings.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::app {

AppState* build_app_state() {
  auto* state = new AppState();  // lives until the process ends
  state->memtest_control = memtest::new_memtest_control();
  state->system_info = monitor::new_shared_system_info();
  state->repair_history = std::make_shared<repair::RepairHistory>();
  state->recorder = monitor::init_blackbox_recorder();
  state->settings_store = settings::init_settings();
  // A report export cut short by a crash or a kill leaves its temporary
  // beside the report, as a settings save does.
  report::remove_stale_report_temporaries(platform::zov_data_dir() / "scheduled_reports");
  state->update_state = updater::new_update_state();
  state->disk_jobs = cleaner::new_disk_jobs();
  scheduler::Scheduler::Deps deps;
  deps.settings = scheduler::settings_access(state->settings_store);
  deps.memtest = [memtest = state->memtest_control] {
    return memtest::get_memory_test_status(*memtest);
  };
  deps.history = [history = state->repair_history] { return repair::get_repair_history(*history); };
  deps.sources = scheduler::default_run_sources();
  state->scheduler = scheduler::new_scheduler(std::move(deps));
  return state;
}

}  // namespace zov::app
