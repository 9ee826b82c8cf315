// zov-commands: writes the command list the front end checks itself against.
// `zov-commands OUT` writes, for every command the modules register, its run
// mode, arguments and answer kind, and the field table of every record the
// commands read or answer (app/command_list.hpp).
#include <fstream>
#include <iostream>

#include "app/command_list.hpp"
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

  auto list = app::command_list(reg);
  if (!list) {
    std::cerr << "zov-commands: " << list.error() << "\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << json::dump_pretty(list.value()) << '\n';
  out.close();
  if (!out) {
    std::cerr << "zov-commands: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
