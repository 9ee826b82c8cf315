#include "updater_mod/commands.hpp"

#include <fmt/format.h>

#include <thread>

#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/installer.hpp"

namespace zov::updater {
namespace {

struct CheckArgs {
  std::optional<std::string> server_url;
  static constexpr auto fields() {
    using R = CheckArgs;
    return rec::table("CheckForUpdatesArgs", rec::field("serverUrl", &R::server_url));
  }
};

struct DownloadArgs {
  std::string download_url;
  std::string expected_sha256;
  std::string version;
  static constexpr auto fields() {
    using R = DownloadArgs;
    return rec::table("DownloadAndInstallArgs", rec::field("downloadUrl", &R::download_url),
                      rec::field("expectedSha256", &R::expected_sha256), rec::field("version", &R::version));
  }
};

// Sleeps, then asks for the exit; never lets anything escape the thread.
void start_exit_thread(std::function<void()> request_exit) {
  // Detached so that the command can return its answer while the delay runs. The callback is moved
  // in because nothing joins the thread and the caller's hooks may be gone when it wakes.
  std::thread([request_exit = std::move(request_exit)] {
    try {
      std::this_thread::sleep_for(kExitDelay);
      if (request_exit) request_exit();
    } catch (...) {
    }
  }).detach();
}

}  // namespace

Result<UpdateCheckResult> check_for_updates(UpdateState& state, const std::optional<std::string>& server_url,
                                            const UpdaterHooks& hooks) {
  std::string url;
  if (server_url && !text::trim(*server_url).empty())
    url = std::string(text::trim(*server_url));
  else if (hooks.settings_server_url)
    url = hooks.settings_server_url();
  auto result = fetch_update_manifest(url);
  if (result && result->update_available)
    remember_offer(state, result->download_url, result->sha256, result->size_bytes);
  return result;
}

Result<std::string> download_and_install_update(UpdateState& state, const std::string& download_url,
                                                const std::string& expected_sha256, const std::string& version,
                                                const UpdaterHooks& hooks) {
  if (!has_http_scheme(text::trim(download_url))) return fail("다운로드 URL 형식이 올바르지 않습니다.");
  const auto offer = find_offer(state, download_url, expected_sha256);
  if (!offer) return fail(kNotOfferedText);
  DownloadRequest request;
  request.url = download_url;
  request.expected_sha256 = expected_sha256;
  request.version = version;
  request.expected_size = offer->size_bytes;
  if (hooks.adjust_download) request = hooks.adjust_download(std::move(request));
  // One run at a time from here to the start: runs for one version share
  // the file, and the one started must be the one this run verified.
  std::lock_guard run_lock(state.install_mu);
  auto installer = download_update_installer(state, request);
  if (!installer) return fail(installer.error());

  if (hooks.stop_recording) hooks.stop_recording();
  auto started = hooks.start_installer ? hooks.start_installer(installer.value()) : platform::start_installer(installer.value());
  if (!started) return fail(fmt::format("설치 프로그램 실행 실패: {}", started.error()));
  start_exit_thread(hooks.request_exit);
  return platform::path_to_text(installer.value());
}

void register_commands(cmd::Registry& reg, std::shared_ptr<UpdateState> state, UpdaterHooks hooks) {
  // The lambdas hold the shared_ptr by value, which keeps the state alive as long as the
  // registered commands.
  reg.add<CheckArgs>("check_for_updates", cmd::Task, "업데이트 확인 오류: {}",
                     [state, hooks](const CheckArgs& a) { return check_for_updates(*state, a.server_url, hooks); });
  reg.add<DownloadArgs>("download_and_install_update", cmd::Task, "업데이트 다운로드 오류: {}",
                        [state, hooks](const DownloadArgs& a) {
                          return download_and_install_update(*state, a.download_url, a.expected_sha256, a.version,
                                                             hooks);
                        });
  reg.add("get_update_status", cmd::Now, "", [state] { return get_update_status(*state); });
}

}  // namespace zov::updater
