#include "scheduler_mod/commands.hpp"

#include "settings_mod/settings.hpp"

namespace zov::scheduler {

void register_commands(cmd::Registry& reg, std::shared_ptr<Scheduler> scheduler) {
  reg.add("run_scheduled_tasks_now", cmd::Task, "예약 작업 실행 오류: {}",
          [scheduler](const cmd::Call& call) -> Result<settings::AppSettings> {
            auto done = scheduler->run_now();
            if (!done) return fail(done.error());
            call.emit(settings::kEventSettingsChanged, rec::write(done.value()));
            return done;
          });
}

}  // namespace zov::scheduler
