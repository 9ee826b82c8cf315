// One command round trip (get_live_telemetry) as the page sees it, over the
// real bridge: `page_host_bench webkit` in the WebKitGTK window (the Linux
// shell's script message handler), `page_host_bench pagehost CHROMIUM` through
// the page host in a headless Chromium (the engine of the Windows window).
// The page times 20 batches of 25 calls after a warm-up and reports the least
// and the median batch; the program prints "MIN MEDIAN" in milliseconds per
// round trip and exits.
// Without a browser: `direct` calls the bridge in the process (the command's
// own cost), `raw` makes the same calls as HTTP requests to the page host over
// one kept-alive loopback connection (the command plus the host and TCP), so
// raw − direct is what the host itself adds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app/app_state.hpp"
#include "app/bridge.hpp"
#include "app/commands.hpp"
#include "common/command.hpp"
#include "common/json_read.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "platform/child_process.hpp"
#include "platform/headless_shell.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/page_host.hpp"
#include "platform/shell.hpp"

namespace {

using namespace zov;

// Needs no body content: the script in the head starts by itself, and its calls and its report go
// through the host object.
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bench</title>"
    "<script src=\"/bench.js\"></script></head><body></body></html>";

// Each call is awaited before the next starts, so this measures latency one call at a time, not
// throughput. A batch's time is divided by 25, and of the 20 sorted batches index 10 is taken as
// the median, the same choice time_batches makes. The final bench_report call is what lets the
// program end.
constexpr std::string_view kScript = R"JS((async () => {
  // Batches of calls: a page's clock may be coarsened to a millisecond.
  const host = window.__ZOV_HOST__;
  const batches = 20, calls = 25;
  for (let i = 0; i < 50; i++) await host.invoke('get_live_telemetry', {});
  const times = [];
  for (let b = 0; b < batches; b++) {
    const t = performance.now();
    for (let i = 0; i < calls; i++) await host.invoke('get_live_telemetry', {});
    times.push((performance.now() - t) / calls);
  }
  times.sort((a, b) => a - b);
  await host.invoke('bench_report', { min: times[0], median: times[times.length >> 1] });
})();
)JS";

// The page and its script are the only two paths known here; any other path yields nullopt.
std::optional<platform::ServedFile> serve(std::string_view path) {
  if (path == "/index.html") return platform::ServedFile{kPage, "text/html"};
  if (path == "/bench.js") return platform::ServedFile{kScript, "text/javascript"};
  return std::nullopt;
}

// Set by the report handler and polled by run_page_host in its waiting loop while the handler runs
// on another thread, hence atomic.
std::atomic<bool> g_reported{false};

// The page's report, or the real bridge.
bool invoke(const app::App& app, platform::InvokeCall& call) {
  // Anything but the report goes to the real bridge, so the timed calls take the program's own
  // path with just this one string comparison added.
  if (call.command != "bench_report") return app::invoke_handler(app, call);
  const auto& args = std::get<json::Value>(call.args);
  const json::Value* min = args.find("min");
  const json::Value* median = args.find("median");
  // A whole number such as 1 arrives as PosInt and a fraction as Float, so both kinds are
  // accepted. A missing value or any other kind prints as -1, which no real timing can be.
  auto number = [](const json::Value* v) {
    if (!v) return -1.0;
    if (v->kind == json::Value::Kind::Float) return v->number;
    if (v->kind == json::Value::Kind::PosInt) return static_cast<double>(v->pos_int);
    return -1.0;
  };
  std::printf("%.4f %.4f\n", number(min), number(median));
  std::fflush(stdout);
  // The page is answered before the flag is raised, because the flag leads to the browser being
  // killed or the shell being asked to exit.
  call.answer(true, "null");
  g_reported = true;
  return true;
}

int run_webkit() {
  platform::DesktopShellConfig config;
  platform::WindowSpec w;
  w.label = "main";
  w.title = "bench";
  w.page = "index.html";
  config.windows.push_back(w);
  config.serve = serve;
  auto shell = platform::create_desktop_shell(std::move(config));
  if (!shell) {
    std::cerr << shell.error() << "\n";
    return 1;
  }
  static app::App app(*shell.value(), app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  // The hook captures this plain pointer, while the shell itself stays owned by the local result
  // for as long as run is executing.
  platform::DesktopShell* s = shell.value().get();
  platform::ShellHooks hooks;
  hooks.invoke = [s](platform::InvokeCall& call) {
    const bool r = invoke(app, call);
    // Checked after each call has been handled, so the exit request follows the report's own
    // answer.
    if (g_reported) s->request_exit(0);
    return r;
  };
  // The shell's result becomes the program's exit code.
  return s->run(std::move(hooks));
}

int run_page_host(const std::string& chromium) {
  // Static storage lets the captureless invoke lambda below name app directly.
  static platform::HeadlessShell shell;
  static app::App app(shell, app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  platform::PageHostConfig config;
  config.serve = serve;
  config.invoke = [](platform::InvokeCall& call) { return invoke(app, call); };
  auto host = platform::start_page_host(std::move(config));
  if (!host) {
    std::cerr << host.error() << "\n";
    return 1;
  }
  // The random suffix gives each run a profile directory of its own, so no state is carried over
  // from an earlier browser.
  const auto profile = std::filesystem::temp_directory_path() /
                       ("zov-bench-chromium-" + std::to_string(std::random_device{}()));
  auto browser = platform::ChildProcess::start(
      chromium, {"--headless=new", "--disable-gpu", "--no-sandbox", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.string(),
                 host.value()->launch_url()});
  if (!browser) {
    std::cerr << browser.error() << "\n";
    return 1;
  }
  // The 20 ms wait on the browser doubles as the pause between looks at the flag. If the wait
  // reports that the browser has ended, the loop stops without a report and the function returns
  // 1.
  while (!g_reported) {
    if (browser.value().wait_for(std::chrono::milliseconds(20))) break;
  }
  browser.value().kill();
  // Gives the killed browser up to 10 s to go before its profile directory is removed from under
  // it.
  browser.value().wait_for(std::chrono::seconds(10));
  // With an error code passed in, a profile that cannot be fully removed does not throw and leaves
  // the result of the run unchanged.
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  return g_reported ? 0 : 1;
}

// 20 batches of 25 calls after a warm-up; prints the least and the median batch per call.
template <class Call>
int time_batches(Call call) {
  // The 50 warm-up calls are not timed, but a failure among them ends the run with 1, as it does
  // later in a batch.
  for (int i = 0; i < 50; ++i)
    if (!call()) return 1;
  std::vector<double> per_call;
  for (int b = 0; b < 20; ++b) {
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < 25; ++i)
      if (!call()) return 1;
    per_call.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count() / 25);
  }
  std::sort(per_call.begin(), per_call.end());
  // With 20 sorted batches the median printed is index 10, the upper of the two middle values.
  std::printf("%.4f %.4f\n", per_call.front(), per_call[per_call.size() / 2]);
  return 0;
}

// Makes one call and blocks until its answer arrives, even if that comes from another thread. The
// promise is captured by reference, which holds because this frame waits on it.
bool call_bridge(const app::App& app) {
  std::promise<bool> done;
  platform::InvokeCall c{"get_live_telemetry", json::Value{json::Value::Kind::Object}, "main",
                         [&done](bool ok, std::string) { done.set_value(ok); }};
  // A false result returns before the wait, since the answer that would fulfil the promise may
  // then never come.
  if (!app::invoke_handler(app, c)) return false;
  return done.get_future().get();
}

int run_direct() {
  static platform::HeadlessShell shell;
  static app::App app(shell, app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  return time_batches([] { return call_bridge(app); });
}

int run_raw() {
  static platform::HeadlessShell shell;
  static app::App app(shell, app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  platform::PageHostConfig config;
  config.serve = serve;
  config.invoke = [](platform::InvokeCall& call) { return app::invoke_handler(app, call); };
  auto host = platform::start_page_host(std::move(config));
  if (!host) return 1;
  const std::string url = host.value()->launch_url();
  const std::string key = url.substr(url.find('/', 7) + 1, 64);
  auto conn = platform::net::connect_loopback(host.value()->port());
  if (!conn) return 1;
  // Built once and sent unchanged for every call, so composing it is not timed. The Content-Length
  // of 2 must match the body "{}".
  const std::string request = "POST /" + key + "/__zov/invoke/get_live_telemetry HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(host.value()->port()) +
                              "\r\nContent-Type: application/json\r\nX-Zov-Key: " + key +
                              "\r\nContent-Length: 2\r\n\r\n{}";
  std::string buf(65536, '\0');
  return time_batches([&] {
    if (!conn.value()->send_all(request)) return false;
    // Starts empty for each call. This works on a kept connection because a request is sent only
    // after the previous response has been read in full.
    std::string got;
    for (;;) {
      auto n = conn.value()->receive(buf.data(), buf.size(), std::chrono::seconds(30));
      if (!n || *n <= 0) return false;
      got.append(buf.data(), static_cast<std::size_t>(*n));
      // A response may arrive in several pieces, so the loop reads on until the blank line after
      // the headers has come in.
      const auto end = got.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const auto at = got.find("Content-Length: ");
      // A match beyond the end of the headers would be text in the body, so it counts as no length
      // at all and the call fails.
      if (at == std::string::npos || at > end) return false;
      const std::size_t length = std::stoul(got.substr(at + 16));
      // The 4 is the length of the blank-line marker. With headers ending at 120 and a length of
      // 300, the response is complete at 424 bytes. Only then is the status looked at, and
      // anything but 200 fails the call.
      if (got.size() >= end + 4 + length) return got.compare(0, 12, "HTTP/1.1 200") == 0;
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Stays 2 when no mode matches, which is what brings up the usage line.
  int rc = 2;
  if (mode == "webkit") rc = run_webkit();
  if (mode == "direct") rc = run_direct();
  if (mode == "raw") rc = run_raw();
  if (mode == "pagehost") rc = run_page_host(argc > 2 ? argv[2] : "/usr/bin/chromium");
  if (rc == 2) std::cerr << "usage: page_host_bench webkit | pagehost [CHROMIUM] | direct | raw\n";
  // _Exit runs no destructors and need not flush stdio, so the printed result is pushed out here;
  // otherwise it could be lost when stdout is a pipe.
  std::fflush(stdout);
  std::_Exit(rc);
}
