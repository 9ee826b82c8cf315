#include "updater_mod/update_state.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/text.hpp"

namespace zov::updater {

std::shared_ptr<UpdateState> new_update_state() {
  auto state = std::make_shared<UpdateState>();
  state->status.set(UpdateStatus{"idle", std::string(kAppVersion), 0, 0, 0.0, "대기 중"});
  return state;
}

UpdateStatus get_update_status(UpdateState& state) {
  return state.status.get();
}

void set_update_status(UpdateState& state, std::string_view status, std::string_view version,
                       std::uint64_t downloaded, std::uint64_t total, std::string message) {
  double percent = 0;
  if (total != 0) percent = std::min(100.0, static_cast<double>(downloaded) / static_cast<double>(total) * 100.0);
  UpdateStatus next{std::string(status), std::string(version), downloaded, total, percent, std::move(message)};
  state.status.set(next);
  if (state.observer) state.observer(next);
}

std::string normalize_digest(std::string_view digest) { return text::ascii_lower(text::trim(digest)); }

void remember_offer(UpdateState& state, std::string_view download_url, std::string_view sha256,
                    std::uint64_t size_bytes) {
  UpdateOffer offer{std::string(text::trim(download_url)), normalize_digest(sha256), size_bytes};
  state.offers.update([&](std::vector<UpdateOffer>& offers) {
    std::erase_if(offers, [&](const UpdateOffer& o) {
      return o.download_url == offer.download_url && o.sha256 == offer.sha256;
    });
    if (offers.size() >= kMaxOffers) offers.erase(offers.begin());
    offers.push_back(std::move(offer));
  });
}

std::optional<UpdateOffer> find_offer(UpdateState& state, std::string_view download_url, std::string_view sha256) {
  const std::string url(text::trim(download_url));
  const std::string digest = normalize_digest(sha256);
  return state.offers.read([&](const std::vector<UpdateOffer>& offers) -> std::optional<UpdateOffer> {
    for (auto it = offers.rbegin(); it != offers.rend(); ++it)
      if (it->download_url == url && it->sha256 == digest) return *it;
    return std::nullopt;
  });
}

bool is_offered(UpdateState& state, std::string_view download_url, std::string_view sha256) {
  return find_offer(state, download_url, sha256).has_value();
}

}  // namespace zov::updater
