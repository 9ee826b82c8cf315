// The update check: the manifest the update server publishes, the version
// comparison against the program's own, and the answer the page shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/record.hpp"
#include "common/result.hpp"
#include "platform/http.hpp"

namespace zov::updater {

// The manifest as the server sends it (object or positional array).
struct RemoteManifest {
  std::string version;
  std::string release_date;
  std::string notes;
  std::string download_url;
  std::string sha256;
  std::uint64_t size_bytes = 0;

  static constexpr auto fields() {
    using R = RemoteManifest;
    return rec::table("RemoteManifest", rec::field("version", &R::version),
                      rec::defaulted("releaseDate", &R::release_date), rec::defaulted("notes", &R::notes),
                      rec::field("downloadUrl", &R::download_url), rec::defaulted("sha256", &R::sha256),
                      rec::defaulted("sizeBytes", &R::size_bytes));
  }
};

struct UpdateCheckResult {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  std::string release_date;
  std::string notes;
  std::string download_url;
  std::string sha256;
  std::uint64_t size_bytes = 0;
  std::string checked_url;

  static constexpr auto fields() {
    using R = UpdateCheckResult;
    return rec::table("UpdateCheckResult", rec::field("currentVersion", &R::current_version),
                      rec::field("latestVersion", &R::latest_version),
                      rec::field("updateAvailable", &R::update_available),
                      rec::field("releaseDate", &R::release_date), rec::field("notes", &R::notes),
                      rec::field("downloadUrl", &R::download_url), rec::field("sha256", &R::sha256),
                      rec::field("sizeBytes", &R::size_bytes), rec::field("checkedUrl", &R::checked_url));
  }
};

struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// Trims, drops every leading v or V, cuts at the first "-" or "+", and reads
// the first three dot-separated pieces; a piece that is missing, empty, not
// all ASCII digits or above 4294967295 counts as 0.
VersionTriple parse_version(std::string_view text);

// Whether the text starts with "http://" or "https://", exactly so.
bool has_http_scheme(std::string_view url);
// What a manifest URL without one of those schemes is refused with (by the
// check, and by the settings save, which does not store it).
inline constexpr std::string_view kUpdateUrlSchemeRefusal = "업데이트 서버 URL은 http:// 또는 https:// 로 시작해야 합니다.";

// The request limits of the manifest fetch: 30 s to connect, 6 s in all.
platform::http::Options manifest_request_options();

// Fetches the manifest at `url` (trimmed) and compares its version with the
// program's own.
Result<UpdateCheckResult> fetch_update_manifest(std::string_view url);

}  // namespace zov::updater
