// The one shared state of the process, built once at start-up and never torn
// down. Each part is shared by reference counting and carries its own locks;
// AppState itself has none. The tray-item slots are written once by set-up.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/shell.hpp"

namespace zov::memtest {
struct MemTestControl;
}
namespace zov::monitor {
struct SharedSystemInfo;
class BlackboxRecorder;
}
namespace zov::repair {
struct RepairHistory;
}
namespace zov::updater {
struct UpdateState;
}
namespace zov::cleaner {
struct DiskJobs;
}
namespace zov::scheduler {
class Scheduler;
}
namespace zov::settings {
struct SettingsStore;
}

namespace zov::app {

// A tray menu item that can change its text from any thread.
struct TrayMenuItem {
  platform::DesktopShell* shell = nullptr;
  std::string id;
  void set_text(std::string text) const {
    if (shell) shell->set_menu_item_text(id, std::move(text));
  }
};

struct TrayItemSlot {
  std::mutex mu;
  std::optional<TrayMenuItem> item;
};

struct AppState {
  std::shared_ptr<memtest::MemTestControl> memtest_control;
  std::shared_ptr<monitor::SharedSystemInfo> system_info;
  std::shared_ptr<repair::RepairHistory> repair_history;
  std::shared_ptr<monitor::BlackboxRecorder> recorder;
  std::shared_ptr<settings::SettingsStore> settings_store;
  std::shared_ptr<updater::UpdateState> update_state;
  std::shared_ptr<cleaner::DiskJobs> disk_jobs;
  std::shared_ptr<scheduler::Scheduler> scheduler;  // started by set-up
  TrayItemSlot tray_blackbox_item;
  TrayItemSlot tray_autostart_item;
};

// The application handle that commands, callbacks and threads receive: the
// shell and the registered state.
class App {
 public:
  App(platform::DesktopShell& shell, AppState* state) : shell_(&shell), state_(state) {}
  platform::DesktopShell& shell() const { return *shell_; }
  // Null before start-up registers the state (callers then do nothing).
  AppState* state() const { return state_; }

 private:
  platform::DesktopShell* shell_;
  AppState* state_;
};

// Builds every part in start-up order (the data folder and settings are
// ready when it returns). The result is leaked on purpose: it lives until exit.
AppState* build_app_state();

}  // namespace zov::app
