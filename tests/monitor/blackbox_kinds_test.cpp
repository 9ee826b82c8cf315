// What else may lie in the black box folder under a session's name on Linux:
// a pipe, links (to a device, to a session elsewhere) and a folder. None of
// them is a session: none is read (a pipe would hold the reader, a device
// never ends), counted, pruned or cleared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fmt/format.h>

#include "monitor/blackbox_files.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "support/fake_sensors.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string crash_lines() {
  LiveSensorSample s;
  s.timestamp = "2025-03-14 09:00:01";
  s.timestamp_ms = 1;
  s.top_process = "-";
  return serialize_live_sensor_sample(s) + "\n";
}

TEST(SessionFolderKinds, OnlyRegularFilesAreSessions) {
  test::TempDir dir, elsewhere;
  test::write_text(dir / "bb_20250101_000000.jsonl", crash_lines());
  test::write_text(elsewhere / "bb_x.jsonl", crash_lines());
  ASSERT_EQ(::mkfifo((dir / "bb_fifo.jsonl").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "bb_zero.jsonl");
  fs::create_symlink(elsewhere / "bb_x.jsonl", dir / "bb_link.jsonl");
  fs::create_directories(dir / "x.jsonl");
  auto recorder = BlackboxRecorder::create(dir.path(), test::fake_sources(std::make_shared<test::FakeSensors>(),
                                                                           timeutil::system_clock()));

  // On a worker, so that a reader held by the pipe fails the test instead of hanging it.
  auto listed = std::async(std::launch::async, [&] { return list_sessions(*recorder); });
  if (listed.wait_for(60s) != std::future_status::ready) {
    test::write_text(dir / "bb_fifo.jsonl", "");  // lets a held reader go
    FAIL() << "listing the folder waited on the pipe";
  }
  const auto list = listed.get();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].session_id, "bb_20250101_000000");
  const auto status = blackbox_status(*recorder);
  ASSERT_TRUE(status.unclosed_crash_session);
  EXPECT_EQ(status.unclosed_crash_session->session_id, "bb_20250101_000000");

  for (const char* id : {"bb_fifo", "bb_zero", "bb_link", "x"}) {
    auto d = read_session_detail(*recorder, id);
    ASSERT_FALSE(d) << id;
    EXPECT_EQ(d.error(), "블랙박스 세션 파일이 비어 있거나 손상되었습니다.") << id;
  }

  // Pruned with 11 regular sessions beside them: only regular files go.
  for (int i = 2; i <= 12; ++i) test::write_text(dir / fmt::format("bb_202501{:02}_000000.jsonl", i), crash_lines());
  prune_sessions(dir.path(), {});
  EXPECT_FALSE(fs::exists(dir / "bb_20250101_000000.jsonl"));
  EXPECT_FALSE(fs::exists(dir / "bb_20250102_000000.jsonl"));
  EXPECT_EQ(clear_sessions(*recorder), 10u);
  std::error_code ec;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "bb_fifo.jsonl", ec)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "bb_zero.jsonl", ec)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "bb_link.jsonl", ec)));
  EXPECT_TRUE(fs::is_directory(dir / "x.jsonl"));
  EXPECT_TRUE(fs::exists(elsewhere / "bb_x.jsonl"));
}

}  // namespace
}  // namespace zov::monitor
