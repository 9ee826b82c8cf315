// The commands of the self-updater, on the process's update state
// (AppState::update_state).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/command.hpp"
#include "common/result.hpp"
#include "updater_mod/update_check.hpp"
#include "updater_mod/update_download.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::updater {

// What the updater uses of the rest of the application.
struct UpdaterHooks {
  // updateServerUrl of the current settings.
  std::function<std::string()> settings_server_url;
  // Stops black box recording (no event is sent).
  std::function<void()> stop_recording;
  // Ends the application with exit code 0, as quitting does.
  std::function<void()> request_exit;
  // Starts the verified installer (platform::start_installer by default).
  std::function<Status(const std::filesystem::path&)> start_installer;
  // Where installers are saved and how they are fetched; the defaults unless a test says otherwise.
  std::function<DownloadRequest(DownloadRequest)> adjust_download;
};

inline constexpr std::chrono::milliseconds kExitDelay{450};

// check_for_updates' body: the trimmed serverUrl when it is not blank, else
// the settings' URL. A newer version's download URL and digest are
// remembered as the one installer download_and_install_update may start.
Result<UpdateCheckResult> check_for_updates(UpdateState& state, const std::optional<std::string>& server_url,
                                            const UpdaterHooks& hooks);

// download_and_install_update's body: only an installer that a check of this
// process offered; downloaded and verified, then recording is stopped, the
// installer started and the exit requested 450 ms later on a thread of its own.
Result<std::string> download_and_install_update(UpdateState& state, const std::string& download_url,
                                                const std::string& expected_sha256, const std::string& version,
                                                const UpdaterHooks& hooks);

inline constexpr const char* kNotOfferedText =
    "업데이트 확인에서 받은 설치 파일 정보와 일치하지 않아 다운로드하지 않습니다. 업데이트를 다시 확인하세요.";

// check_for_updates, download_and_install_update and get_update_status.
void register_commands(cmd::Registry& reg, std::shared_ptr<UpdateState> state, UpdaterHooks hooks);

}  // namespace zov::updater
