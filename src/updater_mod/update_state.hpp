// The state of the current or last self-update run, shared with the page,
// which polls it while an update installs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/record.hpp"

namespace zov::updater {

struct UpdateStatus {
  std::string state;  // "idle", "downloading", "verifying", "launching", "error"
  std::string version;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  double progress_percent = 0;
  std::string message;

  static constexpr auto fields() {
    using R = UpdateStatus;
    return rec::table("UpdateStatus", rec::field("state", &R::state), rec::field("version", &R::version),
                      rec::field("downloadedBytes", &R::downloaded_bytes), rec::field("totalBytes", &R::total_bytes),
                      rec::field("progressPercent", &R::progress_percent), rec::field("message", &R::message));
  }
};

struct UpdateState {
  std::mutex mu;
  UpdateStatus status;
};

// "idle", the program's own version, "대기 중", every counter 0.
std::shared_ptr<UpdateState> new_update_state();
UpdateStatus get_update_status(UpdateState& state);

}  // namespace zov::updater
