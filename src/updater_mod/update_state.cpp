#include "updater_mod/update_state.hpp"

#include "common/constants.hpp"

namespace zov::updater {

json::Json update_status_to_json(const UpdateStatus& s) {
  json::Json j;
  j["state"] = s.state;
  j["version"] = s.version;
  j["downloadedBytes"] = s.downloaded_bytes;
  j["totalBytes"] = s.total_bytes;
  j["progressPercent"] = json::f64(s.progress_percent);
  j["message"] = s.message;
  return j;
}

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
