// The scheduler: the process's one background thread of the automatic
// checks. Start-up starts it once, whatever the settings say; it wakes every
// 20 seconds, decides with decide_tick and runs the checks on its own thread
// (no tick while a run is going on). A run that fails is dropped; a run that
// succeeds is told to the page as "settings-changed". The manual command
// shares the run but neither reads nor changes the tick flags.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "scheduler_mod/schedule.hpp"
#include "scheduler_mod/scheduled_run.hpp"

namespace zov::scheduler {

inline constexpr std::chrono::seconds kTickInterval{20};

class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  struct Deps {
    SettingsAccess settings;
    std::function<memtest::MemTestStatus()> memtest;
    std::function<std::vector<repair::RepairHistoryEntry>()> history;
    RunSources sources;
    // Waits until the next tick; false ends the thread. Default: 20 s.
    std::function<bool()> wait_tick;
    // Whole seconds since the scheduler started. Default: the monotonic clock.
    std::function<std::uint64_t()> seconds_since_start;
  };
  using Notify = std::function<void(const settings::AppSettings&)>;

  explicit Scheduler(Deps deps);

  // The run with this process's status and history (the manual command).
  Result<settings::AppSettings> run_now() const;

  // One tick: read the settings, decide, run when due, notify on success.
  // Answers whether a run was started.
  bool tick(const Notify& notify);

  // Starts the detached thread once; later calls do nothing. The thread
  // shares the scheduler, so it lives as long as the thread.
  void start(Notify notify);

  TickFlags flags() const;
  bool started() const { return started_.load(); }

 private:
  Deps deps_;
  std::atomic<bool> started_{false};
  mutable std::mutex mu_;  // guards flags_
  TickFlags flags_;
};

// The defaults for what the deps leave empty.
std::shared_ptr<Scheduler> new_scheduler(Scheduler::Deps deps);

}  // namespace zov::scheduler
