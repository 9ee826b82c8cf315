#include "scheduler_mod/scheduler.hpp"

#include <thread>

namespace zov::scheduler {

Scheduler::Scheduler(Deps deps) : deps_(std::move(deps)) {
  if (!deps_.wait_tick) deps_.wait_tick = [] {
      std::this_thread::sleep_for(kTickInterval);
      return true;
    };
  if (!deps_.seconds_since_start) {
    // Taken at construction, so the boot delay counts from here and not from start().
    const auto started = std::chrono::steady_clock::now();
    deps_.seconds_since_start = [started] {
      return static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    };
  }
  if (!deps_.memtest) deps_.memtest = [] { return memtest::MemTestStatus{}; };
  if (!deps_.history) deps_.history = [] { return std::vector<repair::RepairHistoryEntry>{}; };
}

Result<settings::AppSettings> Scheduler::run_now() const {
  const auto memtest = deps_.memtest();
  const auto history = deps_.history();
  return run_scheduled_tasks(deps_.settings, memtest, history, deps_.sources);
}

bool Scheduler::tick(const Notify& notify) {
  const settings::AppSettings settings = deps_.settings.read();
  const LocalTime now = local_time_of(deps_.sources.clock->now());
  const std::uint64_t secs = deps_.seconds_since_start();
  {
    std::lock_guard lock(mu_);
    const auto d = decide_tick(settings, now, secs, flags_);
    flags_ = d.flags;  // before the run: a failed run is not repeated
    if (!d.run) return false;
  }
  auto done = run_now();
  if (done && notify) notify(done.value());
  return true;
}

void Scheduler::start(Notify notify) {
  if (started_.exchange(true)) return;
  std::thread([self = shared_from_this(), notify = std::move(notify)] {
    // Nothing may escape the thread: it would end the program. A run that
    // fails by throwing is dropped like any failed run (its flags are set
    // before it starts, so it is not repeated); the ticks go on.
    try {
      while (self->deps_.wait_tick()) {
        try {
          self->tick(notify);
        } catch (...) {
        }
      }
    } catch (...) {
    }
  }).detach();
}

TickFlags Scheduler::flags() const {
  std::lock_guard lock(mu_);
  return flags_;
}

std::shared_ptr<Scheduler> new_scheduler(Scheduler::Deps deps) { return std::make_shared<Scheduler>(std::move(deps)); }

}  // namespace zov::scheduler
