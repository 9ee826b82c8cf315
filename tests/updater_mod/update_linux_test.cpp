// A write failure mid-download, through /dev/full: the file is deleted and
// the count of bytes written so far kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sha256.hpp"
#include "support/scratch.hpp"
#include "updater_mod/commands.hpp"
#include "updater_mod/update_server.hpp"

namespace zov::updater {
namespace {

// Puts a symlink to /dev/full at the download's target path, so the transfer from the loopback
// server works while writing to disk fails. The hooks steer the download into the scratch folder
// and record any installer start. Check and download share one UpdateState, and its status is read
// last.
TEST(UpdateDownloadLinux, WriteFailureDeletesTheFile) {
  zov::test::TempDir tmp;
  test::UpdateServer server;
  const std::string body(200'000, 'z');
  test::Reply r;
  r.body = body;
  server.set_installer(r);
  platform::Sha256 h;
  h.update(body);
  const std::string sha = platform::hex_lower(h.finish());
  server.set_manifest(R"({"version":"2.0.0","downloadUrl":")" + server.url("/setup.exe") + R"(","sha256":")" + sha +
                      "\"}");
  UpdateState state;
  UpdaterHooks hooks;
  const auto folder = tmp / "updates";
  std::filesystem::create_directories(folder);
  const auto target = folder / "ZOV_AVODUZ_2.0.0_setup.exe";
  // The link must bear the name the download opens, here with version 2.0.0 in it; under another
  // name the write would succeed.
  std::filesystem::create_symlink("/dev/full", target);
  hooks.adjust_download = [&](DownloadRequest req) {
    req.folder = folder;
    return req;
  };
  bool started = false;
  hooks.start_installer = [&](const std::filesystem::path&) -> Status {
    started = true;
    return ok_status();
  };
  ASSERT_TRUE(check_for_updates(state, server.url("/latest.json"), hooks));
  auto got = download_and_install_update(state, server.url("/setup.exe"), sha, "2.0.0", hooks);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("다운로드 파일 기록 실패: ", 0), 0u) << got.error();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
  const UpdateStatus s = get_update_status(state);
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.total_bytes, body.size());
  // Strictly less: a count taken from the body's size instead of from finished writes would give
  // 200,000 and fail.
  EXPECT_LT(s.downloaded_bytes, body.size());
  EXPECT_EQ(s.message, got.error());
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace zov::updater
