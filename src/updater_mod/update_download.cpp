#include "updater_mod/update_download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/env.hpp"
#include "platform/sha256.hpp"
#include "platform/synced_file.hpp"
#include "updater_mod/update_check.hpp"

namespace zov::updater {
namespace {

constexpr double kMiB = 1048576.0;

std::string system_text(const std::error_code& ec) { return text::to_valid_utf8(ec.message()); }

// The installer file as it arrives: each block goes straight to the system
// (nothing is left in a buffer for the close to fail on), and the handle is
// never inherited by the programs started later. The last failure is kept
// for the sentence the caller shows.
class OutFile {
 public:
  bool open(const std::filesystem::path& p) {
    auto opened = platform::SyncedFile::open(p, platform::SyncedFile::Mode::Truncate);
    if (!opened) return failed(opened.error());
    file_ = std::move(opened).value();
    return true;
  }
  bool is_open() const { return file_.is_open(); }
  bool write(std::string_view block) {
    auto written = file_.write_all(block);
    return written ? true : failed(written.error());
  }
  // Closes; false when the system reports a failure of the close itself.
  bool close() {
    auto closed = file_.close();
    return closed ? true : failed(closed.error());
  }
  const std::string& error() const { return error_; }

 private:
  bool failed(std::string text) {
    error_ = std::move(text);
    return false;
  }
  platform::SyncedFile file_;
  std::string error_;
};

void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

std::string sanitize_version_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_')
      out.push_back(c);
  }
  return out;
}

std::filesystem::path updates_dir() { return platform::zov_data_dir() / "updates"; }

platform::http::Options download_request_options() {
  platform::http::Options o;
  o.connect_timeout = platform::http::Millis{8'000};
  o.deadline = platform::http::Millis{180'000};
  o.max_body_bytes = 0;
  return o;
}

Result<std::filesystem::path> download_update_installer(UpdateState& state, const DownloadRequest& request) {
  const std::string url(text::trim(request.url));
  if (!has_http_scheme(url)) return fail("다운로드 URL 형식이 올바르지 않습니다.");
  std::string version = sanitize_version_text(request.version);
  if (version.empty()) version = "latest";

  std::error_code ec;
  std::filesystem::create_directories(request.folder, ec);
  if (ec) return fail(fmt::format("업데이트 임시 폴더 생성 실패: {}", system_text(ec)));
  const std::filesystem::path installer = request.folder / fmt::format("ZOV_AVODUZ_{}_setup.exe", version);

  set_update_status(state, "downloading", version, 0, 0, "업데이트 서버에서 설치 파일을 받는 중...");

  OutFile file;
  platform::Sha256 digest;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  std::uint64_t limit = 0;  // 0: no size is known
  bool have_head = false;
  std::optional<std::string> own_failure;  // set when this side stopped the transfer

  platform::http::StreamHandlers handlers;
  handlers.on_head = [&](const platform::http::ExchangeHead& head) {
    have_head = true;
    total = head.content_length.value_or(0);
    limit = std::max(request.expected_size, total);
    if (!file.open(installer)) {
      own_failure = fmt::format("다운로드 파일 생성 실패: {}", file.error());
      set_update_status(state, "error", version, 0, total, *own_failure);
      return false;
    }
    return true;
  };
  handlers.on_block = [&](std::string_view block) {
    // A body past every size it was announced with is not the installer the
    // manifest described: stop before it fills the disk.
    if (limit != 0 && block.size() > limit - received) {
      own_failure = fmt::format("네트워크 수신 오류: 받은 크기가 예상한 {} 바이트를 넘었습니다", limit);
      file.close();
      remove_quietly(installer);
      set_update_status(state, "error", version, received, total, *own_failure);
      return false;
    }
    if (!file.write(block)) {
      own_failure = fmt::format("다운로드 파일 기록 실패: {}", file.error());
      file.close();
      remove_quietly(installer);
      set_update_status(state, "error", version, received, total, *own_failure);
      return false;
    }
    try {
      digest.update(block);
    } catch (const std::exception& e) {  // never through the transport's callback
      own_failure = fmt::format("다운로드 파일 기록 실패: {}", e.what());
      file.close();
      remove_quietly(installer);
      set_update_status(state, "error", version, received, total, *own_failure);
      return false;
    }
    received += block.size();
    set_update_status(state, "downloading", version, received, total,
                      fmt::format("다운로드 중... ({:.1f} MB)", static_cast<double>(received) / kMiB));
    return true;
  };

  auto got = platform::http::get_streamed(url, handlers, request.http);
  if (own_failure) return fail(*own_failure);
  if (!got) {
    if (!have_head) {
      std::string sentence = fmt::format("설치 파일 다운로드 실패: {}", got.error());
      set_update_status(state, "error", version, 0, 0, sentence);
      return fail(std::move(sentence));
    }
    file.close();
    remove_quietly(installer);
    std::string sentence = fmt::format("네트워크 수신 오류: {}", got.error());
    set_update_status(state, "error", version, received, total, sentence);
    return fail(std::move(sentence));
  }
  if (!file.is_open() && !file.open(installer)) {  // a body that never arrived as a block
    std::string sentence = fmt::format("다운로드 파일 생성 실패: {}", file.error());
    set_update_status(state, "error", version, 0, total, sentence);
    return fail(std::move(sentence));
  }
  if (!file.close()) {
    std::string sentence = fmt::format("다운로드 파일 기록 실패: {}", file.error());
    remove_quietly(installer);
    set_update_status(state, "error", version, received, total, sentence);
    return fail(std::move(sentence));
  }

  const std::uint64_t shown_total = std::max(received, total);
  set_update_status(state, "verifying", version, received, shown_total, "설치 파일 무결성(SHA-256) 검증 중...");
  const std::string actual = platform::hex_lower(digest.finish());
  const std::string wanted = normalize_digest(request.expected_sha256);
  if (wanted.empty() || wanted != actual) {
    remove_quietly(installer);
    std::string sentence = "다운로드된 설치 파일의 무결성(SHA-256) 검증에 실패했습니다.";
    set_update_status(state, "error", version, received, total, sentence);
    return fail(std::move(sentence));
  }
  set_update_status(state, "launching", version, received, shown_total,
                    "무결성 확인 완료 — 설치 프로그램을 시작합니다.");
  return installer;
}

}  // namespace zov::updater
