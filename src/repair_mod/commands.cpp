#include "repair_mod/commands.hpp"

namespace zov::repair {

void register_commands(cmd::Registry& reg, std::shared_ptr<RepairHistory> history) {
  reg.add("get_repair_history", cmd::Now, "", [history] { return get_repair_history(*history); });
}

}  // namespace zov::repair
