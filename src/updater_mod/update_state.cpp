#include "updater_mod/update_state.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/text.hpp"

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

void set_update_status(UpdateState& state, std::string_view status, std::string_view version,
                       std::uint64_t downloaded, std::uint64_t total, std::string message) {
  double percent = 0;
  if (total != 0) percent = std::min(100.0, static_cast<double>(downloaded) / static_cast<double>(total) * 100.0);
  UpdateStatus next{std::string(status), std::string(version), downloaded, total, percent, std::move(message)};
  {
    std::lock_guard lock(state.mu);
    state.status = next;
  }
  if (state.observer) state.observer(next);
}

std::string normalize_digest(std::string_view digest) { return text::ascii_lower(text::trim(digest)); }

void remember_offer(UpdateState& state, std::string_view download_url, std::string_view sha256,
                    std::uint64_t size_bytes) {
  UpdateOffer offer{std::string(text::trim(download_url)), normalize_digest(sha256), size_bytes};
  std::lock_guard lock(state.offers_mu);
  std::erase_if(state.offers, [&](const UpdateOffer& o) {
    return o.download_url == offer.download_url && o.sha256 == offer.sha256;
  });
  if (state.offers.size() >= kMaxOffers) state.offers.erase(state.offers.begin());
  state.offers.push_back(std::move(offer));
}

std::optional<UpdateOffer> find_offer(UpdateState& state, std::string_view download_url, std::string_view sha256) {
  const std::string url(text::trim(download_url));
  const std::string digest = normalize_digest(sha256);
  std::lock_guard lock(state.offers_mu);
  for (auto it = state.offers.rbegin(); it != state.offers.rend(); ++it)
    if (it->download_url == url && it->sha256 == digest) return *it;
  return std::nullopt;
}

bool is_offered(UpdateState& state, std::string_view download_url, std::string_view sha256) {
  return find_offer(state, download_url, sha256).has_value();
}

}  // namespace zov::updater
