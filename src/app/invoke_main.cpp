// zov-invoke: runs commands through the real bridge and AppState without a
// window. `zov-invoke COMMAND [JSON]` answers one call; with no command it
// reads "COMMAND [JSON]" and "sleep MS" lines from standard input and answers
// them in order within one process. Each answer is one line: "OK <json>" or
// "ERR <text>" (a line break inside the text written as \n, \r).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "app/app_state.hpp"
#include "app/bridge.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "app/commands.hpp"
#include "common/json_read.hpp"
#include "common/text.hpp"
#include "platform/clock.hpp"
#include "platform/headless_shell.hpp"

namespace {

using namespace zov;

std::atomic<bool> g_quit_signal{false};
void on_quit_signal(int) { g_quit_signal.store(true); }

struct Answer {
  bool ok;
  std::string body;
};

Answer call(const app::App& app, const std::string& command, std::string_view json_text) {
  platform::InvokeArgs args = json::Value{json::Value::Kind::Object};
  if (!text::trim_ascii(json_text).empty()) {
    auto parsed = json::parse(json_text);
    if (!parsed) return {false, "invalid JSON arguments: " + parsed.error()};
    args = std::move(parsed).value();
  }
  std::promise<Answer> answered;
  auto future = answered.get_future();
  platform::InvokeCall c{command, std::move(args), "main",
                         [&answered](bool ok, std::string body) { answered.set_value({ok, std::move(body)}); }};
  if (!app::invoke_handler(app, c)) return {false, app::command_not_found(command)};
  return future.get();
}

// One answer is one line: line breaks (and a NUL, which a terminal would
// hide) inside a failure text are written as escapes. A JSON answer never
// holds them raw.
std::string one_line(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool print(const Answer& a) {
  std::cout << (a.ok ? "OK " : "ERR ") << one_line(a.body) << std::endl;
  return a.ok;
}

int run_lines(const app::App& app) {
  bool all_ok = true;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string_view l = text::trim_ascii(line);
    if (l.empty() || l.front() == '#') continue;
    const auto space = l.find_first_of(" \t");
    const std::string command(l.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : l.substr(space + 1);
    if (command == "sleep") {
      long ms = std::strtol(std::string(rest).c_str(), nullptr, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
      continue;
    }
    all_ok = print(call(app, command, rest)) && all_ok;
  }
  return all_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 || (argc >= 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help"))) {
    std::cerr << "usage: zov-invoke COMMAND [JSON]\n       zov-invoke < lines of \"COMMAND [JSON]\" or \"sleep MS\"\n";
    return 2;
  }
  if (auto bad_clock = platform::clock_setting_error()) {
    std::cerr << "zov-invoke: " << *bad_clock << "\n";
    return 2;
  }
  static platform::HeadlessShell shell;  // no window, no tray: events go nowhere
  app::App app(shell, app::build_app_state());
  app::register_all_commands(cmd::registry(), app);
  // Ending like the program's quit path: a recording started here gets its
  // end marker at the end of input and on SIGTERM, SIGINT or SIGHUP.
  auto recorder = app.state()->recorder;
  std::thread([recorder] {
    while (!g_quit_signal.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (recorder) recorder->stop_recording();
    std::_Exit(143);
  }).detach();
  for (int sig : {SIGTERM, SIGINT
#ifdef SIGHUP
                  ,
                  SIGHUP
#endif
       })
    std::signal(sig, on_quit_signal);
  const int rc = argc == 1 ? run_lines(app) : (print(call(app, argv[1], argc == 3 ? argv[2] : "")) ? 0 : 1);
  if (recorder) recorder->stop_recording();
  return rc;
}
