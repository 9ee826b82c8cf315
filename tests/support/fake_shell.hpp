// A desktop shell for tests: records what the program asked of it.
#pragma once

#include <map>
#include <mutex>

#include "platform/shell.hpp"

namespace zov::platform {

// Stands in for the desktop: run() calls the setup hook and returns without an event loop, so a
// test drives the program through hooks() and then reads back what was asked. Window,
// tray-creation and exit requests go into one log in order of arrival, while tooltips, item texts
// and emitted events are kept as state of their own. Requests are recorded under one mutex, which
// log_snapshot() also takes to copy the log.
class FakeShell final : public DesktopShell {
 public:
  struct Emitted {
    std::string event;
    std::string payload;
  };

  std::vector<std::string> windows{"main"};
  std::vector<std::string> log;  // "show:main", "hide:main", "exit:0", ...
  bool fail_hide = false;
  std::optional<int> exit_code;

  // The hooks are stored before setup runs, so hooks() already gives them during it. A failed
  // setup gives 1 even if an exit code was requested; otherwise the result is the code setup
  // passed to request_exit(), or 0 when there is none.
  int run(ShellHooks hooks) override {
    hooks_ = std::move(hooks);
    if (hooks_.setup) {
      auto st = hooks_.setup();
      if (!st) return 1;
    }
    return exit_code.value_or(0);
  }
  ShellHooks& hooks() { return hooks_; }
  // The log as it stands, for a test that waits on another thread's request.
  std::vector<std::string> log_snapshot() {
    std::lock_guard lock(mu_);
    return log;
  }

  void request_exit(int code) override {
    std::lock_guard lock(mu_);
    exit_code = code;
    log.push_back("exit:" + std::to_string(code));
  }
  bool has_window(std::string_view label) const override {
    for (const auto& w : windows)
      if (w == label) return true;
    return false;
  }
  std::vector<std::string> window_labels() const override { return windows; }
  Status show_window(std::string_view l) override { return record("show", l); }
  Status hide_window(std::string_view l) override {
    // Returns before record(), so a refused hide leaves no "hide:" entry in the log.
    if (fail_hide) return fail("창 숨기기 실패");
    return record("hide", l);
  }
  Status unminimize_window(std::string_view l) override { return record("unminimize", l); }
  Status focus_window(std::string_view l) override { return record("focus", l); }
  Status create_tray(std::string_view tray_id, const std::optional<IconImage>& icon,
                     std::string_view tooltip, const std::vector<MenuEntry>& menu, bool menu_on_left_click) override {
    std::lock_guard lock(mu_);
    tray_id_ = std::string(tray_id);
    tray_icon = icon;
    tooltip_ = std::string(tooltip);
    menu_ = menu;
    menu_on_left_click_ = menu_on_left_click;
    // Texts are also kept by item id: a later set_menu_item_text() changes what item_text() gives,
    // while menu() still returns the entries as passed here. Separators get no text.
    for (const auto& e : menu)
      if (!e.separator) item_texts_[e.id] = e.text;
    log.push_back("tray:" + tray_id_);
    return ok_status();
  }
  bool has_tray(std::string_view tray_id) const override {
    std::lock_guard lock(mu_);
    // The stored id is empty until create_tray() runs; without the first check an empty tray_id
    // would match then.
    return !tray_id_.empty() && tray_id_ == tray_id;
  }
  void set_tray_tooltip(std::string_view tray_id, std::string text) override {
    std::lock_guard lock(mu_);
    if (tray_id == tray_id_) tooltip_ = std::move(text);
  }
  void set_menu_item_text(std::string_view item_id, std::string text) override {
    std::lock_guard lock(mu_);
    auto it = item_texts_.find(std::string(item_id));
    // An unknown id adds nothing, so item_text() goes on giving an empty string for it.
    if (it != item_texts_.end()) it->second = std::move(text);
  }
  void emit_event(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(event), std::move(payload_json)});
  }

  std::string tooltip() const {
    std::lock_guard lock(mu_);
    return tooltip_;
  }
  std::string item_text(const std::string& id) const {
    std::lock_guard lock(mu_);
    auto it = item_texts_.find(id);
    return it == item_texts_.end() ? std::string() : it->second;
  }
  std::vector<Emitted> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<MenuEntry> menu() const {
    std::lock_guard lock(mu_);
    return menu_;
  }
  bool menu_on_left_click() const { return menu_on_left_click_; }
  std::optional<IconImage> tray_icon;

 private:
  // The label is not looked up in windows, so a request for a missing window is logged and
  // succeeds too. Takes mu_ itself, so the caller must not hold it.
  Status record(const char* what, std::string_view label) {
    std::lock_guard lock(mu_);
    log.push_back(std::string(what) + ":" + std::string(label));
    return ok_status();
  }

  mutable std::mutex mu_;
  ShellHooks hooks_;
  std::string tray_id_;
  std::string tooltip_;
  std::vector<MenuEntry> menu_;
  bool menu_on_left_click_ = true;
  std::map<std::string, std::string> item_texts_;
  std::vector<Emitted> events_;
};

}  // namespace zov::platform
