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


// The system's message may not be UTF-8, so it is made valid before it goes into a status or an
// error.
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

// The error_code overload doesn't throw on a file system error, and a missing file is no error;
// the caller's own failure stays the one reported.
void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

// One download of the installer: the transfer into the file, closing it,
// checking its digest. A stage that fails answers its sentence; `give_up`
// is the one way out after that.
class InstallerRun {
 public:
  InstallerRun(UpdateState& state, const std::string& version, const std::filesystem::path& installer)
      : state_(state), version_(version), installer_(installer) {}

  // The body into the file, the digest taken as it arrives.
  Status receive(const std::string& url, const platform::http::Options& options, std::uint64_t expected_size) {
    platform::http::StreamHandlers handlers;
    handlers.on_head = [&](const platform::http::ExchangeHead& head) { return start(head, expected_size); };
    handlers.on_block = [&](std::string_view block) { return take(block); };
    auto got = platform::http::get_streamed(url, handlers, options);
    if (own_failure_) return fail(*own_failure_);
    if (!got && !have_head_) return fail(fmt::format("설치 파일 다운로드 실패: {}", got.error()));
    if (!got) return fail(fmt::format("네트워크 수신 오류: {}", got.error()));
    return ok_status();
  }

  // The file as it stands on disk, also for a body that never came as a block.
  Status close_file() {
    if (!file_.is_open() && !open_file()) return fail(fmt::format("다운로드 파일 생성 실패: {}", file_.error()));
    if (!file_.close()) return fail(fmt::format("다운로드 파일 기록 실패: {}", file_.error()));
    return ok_status();
  }

  // The bytes that arrived are the ones the manifest named (an empty digest
  // never matches).
  Status verify(const std::string& expected_sha256) {
    set_update_status(state_, "verifying", version_, received_, shown_total(), "설치 파일 무결성(SHA-256) 검증 중...");
    const std::string actual = platform::hex_lower(digest_.finish());
    const std::string wanted = normalize_digest(expected_sha256);
    if (wanted.empty() || wanted != actual) return fail("다운로드된 설치 파일의 무결성(SHA-256) 검증에 실패했습니다.");
    return ok_status();
  }

  void launching() {
    set_update_status(state_, "launching", version_, received_, shown_total(),
                      "무결성 확인 완료 — 설치 프로그램을 시작합니다.");
  }

  // Removes what this run wrote (never a file it did not create) and puts
  // the sentence, with the counts so far, in the status.
  Failure give_up(std::string sentence) {
    file_.close();
    if (created_) remove_quietly(installer_);
    set_update_status(state_, "error", version_, received_, total_, sentence);
    return fail(std::move(sentence));
  }

 private:
  bool open_file() {
    if (!file_.open(installer_)) return false;
    created_ = true;
    return true;
  }

  bool start(const platform::http::ExchangeHead& head, std::uint64_t expected_size) {
    have_head_ = true;
    total_ = head.content_length.value_or(0);
    limit_ = std::max(expected_size, total_);
    if (!open_file()) return stop(fmt::format("다운로드 파일 생성 실패: {}", file_.error()));
    return true;
  }

  bool take(std::string_view block) {
    // A body past every size it was announced with is not the installer the
    // manifest described: stop before it fills the disk.
    if (limit_ != 0 && block.size() > limit_ - received_)
      return stop(fmt::format("네트워크 수신 오류: 받은 크기가 예상한 {} 바이트를 넘었습니다", limit_));
    if (!file_.write(block)) return stop(fmt::format("다운로드 파일 기록 실패: {}", file_.error()));
    try {
      digest_.update(block);
    } catch (const std::exception& e) {  // never through the transport's callback
      return stop(fmt::format("다운로드 파일 기록 실패: {}", e.what()));
    }
    received_ += block.size();
    set_update_status(state_, "downloading", version_, received_, total_,
                      fmt::format("다운로드 중... ({})", text::format_mb(received_)));
    return true;
  }

  bool stop(std::string sentence) {
    own_failure_ = std::move(sentence);
    return false;
  }

  std::uint64_t shown_total() const { return std::max(received_, total_); }

  UpdateState& state_;
  const std::string& version_;
  const std::filesystem::path& installer_;
  OutFile file_;
  platform::Sha256 digest_;
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t limit_ = 0;  // 0: no size is known
  bool have_head_ = false;
  bool created_ = false;
  std::optional<std::string> own_failure_;  // set when this side stopped the transfer
};

}  // namespace

// The result becomes part of a file name. Dropping slashes, backslashes and colons keeps it a
// single path component: "1.2/../3" becomes "1.2..3".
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
  InstallerRun run(state, version, installer);
  if (auto got = run.receive(url, request.http, request.expected_size); !got) return run.give_up(got.error());
  if (auto closed = run.close_file(); !closed) return run.give_up(closed.error());
  if (auto verified = run.verify(request.expected_sha256); !verified) return run.give_up(verified.error());
  run.launching();
  return installer;
}

}  // namespace zov::updater
