// The desktop shell of a program without a window: the command harness
// (zov-invoke) and the build's command export run the real bridge over it.
// There is no window and no tray icon to show; events go nowhere; window
// requests succeed doing nothing, as they would on a hidden window.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "platform/shell.hpp"

namespace zov::platform {

class HeadlessShell final : public DesktopShell {
 public:
  int run(ShellHooks hooks) override {
    if (hooks.setup && !hooks.setup()) return 1;
    return exit_code_.load();
  }
  void request_exit(int code) override { exit_code_ = code; }

  bool has_window(std::string_view) const override { return false; }
  std::vector<std::string> window_labels() const override { return {}; }
  Status show_window(std::string_view) override { return ok_status(); }
  Status hide_window(std::string_view) override { return ok_status(); }
  Status unminimize_window(std::string_view) override { return ok_status(); }
  Status focus_window(std::string_view) override { return ok_status(); }

  // The tray's texts are kept, so what the program set can still be asked.
  Status create_tray(std::string_view tray_id, const std::optional<IconImage>&, std::string_view tooltip,
                     const std::vector<MenuEntry>& menu, bool) override {
    std::lock_guard lock(mu_);
    tray_id_ = std::string(tray_id);
    tooltip_ = std::string(tooltip);
    for (const auto& e : menu)
      if (!e.separator) item_texts_[e.id] = e.text;
    return ok_status();
  }
  bool has_tray(std::string_view tray_id) const override {
    std::lock_guard lock(mu_);
    return !tray_id_.empty() && tray_id_ == tray_id;
  }
  void set_tray_tooltip(std::string_view tray_id, std::string text) override {
    std::lock_guard lock(mu_);
    if (tray_id == tray_id_) tooltip_ = std::move(text);
  }
  void set_menu_item_text(std::string_view item_id, std::string text) override {
    std::lock_guard lock(mu_);
    if (auto it = item_texts_.find(std::string(item_id)); it != item_texts_.end()) it->second = std::move(text);
  }
  void emit_event(std::string_view, std::string) override {}

 private:
  std::atomic<int> exit_code_{0};
  mutable std::mutex mu_;
  std::string tray_id_;
  std::string tooltip_;
  std::map<std::string, std::string> item_texts_;
};

}  // namespace zov::platform
