// The state of the current or last self-update run, shared with the page,
// which polls it while an update installs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded.hpp"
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

// An installer this process may download and start: the download URL and
// digest of a manifest that the update check itself fetched and found newer.
struct UpdateOffer {
  std::string download_url;  // trimmed
  std::string sha256;        // trimmed, lower case
  std::uint64_t size_bytes = 0;  // the manifest's sizeBytes, 0 when it gave none
};

struct UpdateState {
  Guarded<UpdateStatus> status;
  // Sees every status written, after the lock is released (set before a run
  // starts, never during one; tests follow a run with it).
  std::function<void(const UpdateStatus&)> observer;

  Guarded<std::vector<UpdateOffer>> offers;  // newest last, at most kMaxOffers

  // Held by a run from its download to its installer start, so that a second
  // run can never rewrite the file between its check and its start: the file
  // started is the file verified.
  std::mutex install_mu;
};

inline constexpr std::size_t kMaxOffers = 16;

// "idle", the program's own version, "대기 중", every counter 0.
std::shared_ptr<UpdateState> new_update_state();
// A copy of the current status (also after a holder of the lock failed).
UpdateStatus get_update_status(UpdateState& state);

// Replaces all six fields at once; progressPercent is downloaded ÷ total ×
// 100, at most 100, or 0 when total is 0.
void set_update_status(UpdateState& state, std::string_view status, std::string_view version,
                       std::uint64_t downloaded, std::uint64_t total, std::string message);

// The digest text as offers and the verification compare it: trimmed, lower case.
std::string normalize_digest(std::string_view digest);

// Remembers an offer (the oldest goes when there are kMaxOffers).
void remember_offer(UpdateState& state, std::string_view download_url, std::string_view sha256,
                    std::uint64_t size_bytes = 0);
// The remembered offer this URL and digest came together from, if any.
std::optional<UpdateOffer> find_offer(UpdateState& state, std::string_view download_url, std::string_view sha256);
// Whether this URL and digest came together from one remembered offer.
bool is_offered(UpdateState& state, std::string_view download_url, std::string_view sha256);

}  // namespace zov::updater
