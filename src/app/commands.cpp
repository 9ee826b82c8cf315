#include "app/commands.hpp"

namespace zov::app {

void register_all_commands() {
  static const bool once = [] {
    register_core_commands();
    register_monitor_commands();
    register_memtest_commands();
    return true;
  }();
  (void)once;
}

}  // namespace zov::app
