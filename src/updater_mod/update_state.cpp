#include "updater_mod/update_state.hpp"

#include "common/constants.hpp"

namespace zov::updater {

std::shared_ptr<UpdateState> new_update_state() {
  auto state = std::make_shared<UpdateState>();
  state->status = UpdateStatus{"idle", std::string(kAppVersion), 0, 0, 0.0, "대기 중"};
  return state;
}

UpdateStatus get_update_status(UpdateState& state) {
  std::lock_guard lock(state.mu);
  return state.status;
}

}  // namespace zov::updater
