#include "updater_mod/commands.hpp"

namespace zov::updater {

void register_commands(cmd::Registry& reg, std::shared_ptr<UpdateState> state) {
  reg.add("get_update_status", cmd::Now, "", [state] { return get_update_status(*state); });
}

}  // namespace zov::updater
