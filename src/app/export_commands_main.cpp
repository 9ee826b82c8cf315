// zov-commands: writes the command list the front end checks itself against.
// `zov-commands OUT` writes a JSON array in the bridge's order: for each of
// the 52 names its run mode ("now" or "task") and its arguments (key and
// kind) as the modules declared them, or nulls when no module of this build
// registers the command ("registered": false).
#include <fstream>
#include <iostream>

#include "app/bridge.hpp"
#include "app/commands.hpp"
#include "common/json_write.hpp"
#include "platform/headless_shell.hpp"

int main(int argc, char** argv) {
  using namespace zov;
  if (argc != 2) {
    std::cerr << "usage: zov-commands OUT.json\n";
    return 2;
  }
  // The declarations only: no body runs, so the state's parts stay empty.
  platform::HeadlessShell shell;
  app::AppState state;
  cmd::Registry reg;
  app::register_all_commands(reg, app::App(shell, &state));

  json::Json list = json::Json::array();
  for (const std::string_view name : app::command_names()) {
    json::Json entry = json::Json::object();
    entry["name"] = std::string(name);
    if (auto c = reg.find(name)) {
      entry["run"] = c->run == cmd::Task ? "task" : "now";
      json::Json args = json::Json::array();
      for (const auto& a : c->args) args.push_back(json::Json{{"key", a.key}, {"kind", a.kind}});
      entry["args"] = std::move(args);
      entry["registered"] = true;
    } else {
      entry["run"] = nullptr;
      entry["args"] = nullptr;
      entry["registered"] = false;
    }
    list.push_back(std::move(entry));
  }
  for (const auto& c : reg.all()) {
    if (!app::is_listed_command(c.name)) {
      std::cerr << "zov-commands: " << c.name << " is registered but not in the bridge's list\n";
      return 1;
    }
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << json::dump_pretty(list) << '\n';
  out.close();
  if (!out) {
    std::cerr << "zov-commands: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
