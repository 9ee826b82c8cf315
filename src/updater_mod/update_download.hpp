// The download of an installer into the updates folder, with its progress in
// the shared status and its SHA-256 digest taken as the bytes arrive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/http.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::updater {

// Keeps A-Z, a-z, 0-9, "-", "." and "_" in their order; drops the rest.
std::string sanitize_version_text(std::string_view text);

// The updates folder: "updates" in the data folder.
std::filesystem::path updates_dir();

// 8 s to connect, 180 s for the whole request, the body included.
platform::http::Options download_request_options();

struct DownloadRequest {
  std::string url;
  std::string expected_sha256;
  std::string version;
  // The manifest's sizeBytes (0: not given). The body may not grow past the
  // larger of it and the announced length, when either is known.
  std::uint64_t expected_size = 0;
  std::filesystem::path folder = updates_dir();
  platform::http::Options http = download_request_options();
};

// Downloads the installer to folder/"ZOV_AVODUZ_{version}_setup.exe" and
// verifies its digest against the expected one (an empty one never matches).
// It alone writes the status while it runs. Answers the installer's path.
Result<std::filesystem::path> download_update_installer(UpdateState& state, const DownloadRequest& request);

}  // namespace zov::updater
