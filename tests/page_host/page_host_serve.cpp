// The page host over the real packaged page and the real command bridge, for
// the browser tests: no window and no tray. Prints "URL <launch url>" once it
// serves, then "CALL <name>" for every command call that reaches the bridge;
// reads lines from standard input: "emit EVENT JSON" pushes an event, "quit"
// (or the end of input) ends it. Immediate commands run on one thread, as on
// the program's main thread.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_context.hpp"
#include "app/app_state.hpp"
#include "app/bridge.hpp"
#include "app/commands.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "common/command.hpp"
#include "platform/page_host.hpp"

namespace {

using namespace zov;

std::mutex g_out_mu;
void say(const std::string& line) {
  std::lock_guard lock(g_out_mu);
  std::cout << line << std::endl;
}

// The program's main thread stand-in: calls run one after another.
class MainQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(fn));
    }
    cv_.notify_one();
  }
  void run_until_stopped() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  void stop() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
};

// A shell without window or tray whose events go to the page host.
class HostedShell final : public platform::DesktopShell {
 public:
  explicit HostedShell(MainQueue& main) : main_(main) {}
  void attach(platform::PageHost* host) { host_ = host; }
  int run(platform::ShellHooks) override { return 0; }
  void request_exit(int) override { main_.stop(); }
  bool has_window(std::string_view label) const override { return label == "main"; }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  Status show_window(std::string_view) override { return ok_status(); }
  Status hide_window(std::string_view) override { return ok_status(); }
  Status unminimize_window(std::string_view) override { return ok_status(); }
  Status focus_window(std::string_view) override { return ok_status(); }
  Status create_tray(std::string_view, const std::optional<platform::IconImage>&, std::string_view,
                     const std::vector<platform::MenuEntry>&, bool) override {
    return ok_status();
  }
  bool has_tray(std::string_view) const override { return false; }
  void set_tray_tooltip(std::string_view, std::string) override {}
  void set_menu_item_text(std::string_view, std::string) override {}
  void emit_event(std::string_view event, std::string payload_json) override {
    if (host_) host_->emit_event(event, std::move(payload_json));
  }

 private:
  MainQueue& main_;
  platform::PageHost* host_ = nullptr;
};

}  // namespace

int main() {
  MainQueue main_queue;
  static HostedShell shell(main_queue);
  static app::App app(shell, app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  const app::FrontendAssets assets = app::packaged_frontend();

  platform::PageHostConfig config;
  config.serve = [assets](std::string_view path) -> std::optional<platform::ServedFile> {
    const app::FrontendAsset* a = assets.find(path);
    if (!a) return std::nullopt;
    return platform::ServedFile{a->bytes, app::mime_type_for(path)};
  };
  config.invoke = [&main_queue](platform::InvokeCall& call) {
    if (!cmd::registry().find(call.command)) return false;
    say("CALL " + call.command);
    auto moved = std::make_shared<platform::InvokeCall>(std::move(call));
    main_queue.post([moved] {
      if (!app::invoke_handler(app, *moved) && moved->answer) moved->answer(false, app::command_not_found(moved->command));
    });
    return true;
  };
  auto started = platform::start_page_host(std::move(config));
  if (!started) {
    std::cerr << started.error() << std::endl;
    return 1;
  }
  std::unique_ptr<platform::PageHost> host = std::move(started.value());
  shell.attach(host.get());
  say("URL " + host->launch_url());

  // Detached: a quit from the page ends the program while this still reads.
  std::thread([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      if (line.rfind("emit ", 0) == 0) {
        const std::string rest = line.substr(5);
        const auto space = rest.find(' ');
        if (space != std::string::npos) host->emit_event(rest.substr(0, space), rest.substr(space + 1));
      }
    }
    main_queue.stop();
  }).detach();
  main_queue.run_until_stopped();
  shell.attach(nullptr);
  host.reset();
  if (app.state() && app.state()->recorder) app.state()->recorder->stop_recording();
  std::cout.flush();
  std::_Exit(0);
}
