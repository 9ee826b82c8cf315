#include "updater_mod/update_check.hpp"

#include <fmt/format.h>

#include "common/constants.hpp"
#include "common/json_read.hpp"
#include "common/text.hpp"

namespace zov::updater {
namespace {

// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Refuses the whole piece instead of reading a prefix: "12a" gives 0, not 12. The limit is tested
// after every digit, so value is at most 4294967295 before the next multiplication and the 64-bit
// sum can't overflow.
std::uint32_t read_piece(std::string_view piece) {
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

VersionTriple parse_version(std::string_view text) {
  std::string_view s = text::trim(text);
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // Without a suffix find_first_of gives npos and substr keeps everything. "v1.4.2-rc.1" becomes
  // "1.4.2" here, so the dot in the suffix is never taken for a separator.
  s = s.substr(0, s.find_first_of("-+"));
  std::uint32_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const auto dot = s.find('.');
    const std::string_view piece = s.substr(0, dot);
    parts[i] = read_piece(piece);
    // The last piece has been read; the parts after it keep their 0, so "2.5" equals "2.5.0". A
    // fourth piece is never reached.
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return VersionTriple{parts[0], parts[1], parts[2]};
}

bool has_http_scheme(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

platform::http::Options manifest_request_options() {
  platform::http::Options o;
  o.connect_timeout = platform::http::Millis{30'000};
  o.deadline = platform::http::Millis{6'000};
  return o;
}

Result<UpdateCheckResult> fetch_update_manifest(std::string_view url_in) {
  const std::string url(text::trim(url_in));
  if (!has_http_scheme(url)) return fail(std::string(kUpdateUrlSchemeRefusal));
  // A failure before the answer's head is the connection's; one while the
  // body arrives is the manifest's, as is a body past the size limit.
  std::string body;
  bool have_head = false;
  bool too_large = false;
  platform::http::StreamHandlers handlers;
  handlers.on_head = [&](const platform::http::ExchangeHead&) {
    have_head = true;
    body.clear();
    return true;
  };
  handlers.on_block = [&](std::string_view block) {
    if (body.size() + block.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(block);
    return true;
  };
  auto response = platform::http::get_streamed(url, handlers, manifest_request_options());
  if (!response && !have_head) return fail(fmt::format("업데이트 서버 연결 실패 ({}): {}", url, response.error()));
  if (too_large)
    return fail(fmt::format("업데이트 매니페스트(JSON) 파싱 실패: 매니페스트가 너무 큽니다 (최대 {} 바이트)",
                            kMaxManifestBytes));
  if (!response) return fail(fmt::format("업데이트 매니페스트(JSON) 파싱 실패: {}", response.error()));
  // A manifest saved by a Windows editor starts with a byte-order mark.
  std::string_view json_text = body;
  if (json_text.starts_with("\xEF\xBB\xBF")) json_text.remove_prefix(3);
  auto parsed = json::parse(json_text);
  if (!parsed) return fail(fmt::format("업데이트 매니페스트(JSON) 파싱 실패: {}", parsed.error()));
  auto manifest = rec::read<RemoteManifest>(parsed.value());
  if (!manifest) return fail(fmt::format("업데이트 매니페스트(JSON) 파싱 실패: {}", manifest.error()));
  UpdateCheckResult r;
  r.current_version = std::string(kAppVersion);
  r.latest_version = manifest->version;
  r.update_available = parse_version(manifest->version) > parse_version(kAppVersion);
  r.release_date = manifest->release_date;
  r.notes = manifest->notes;
  r.download_url = manifest->download_url;
  r.sha256 = manifest->sha256;
  r.size_bytes = manifest->size_bytes;
  r.checked_url = url;
  return r;
}

}  // namespace zov::updater
