// The crash dump listing over a fixture drive C: and LOCALAPPDATA.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "logs_mod/dump_analysis.hpp"
#include "logs_mod/log_analysis.hpp"
#include "logs_mod/minidump_writer.hpp"
#include "platform/clock.hpp"
#include "support/fake_event_log.hpp"
#include "support/fake_registry.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::logs {
namespace {

namespace fs = std::filesystem;

// Member order matters: the paths and both environment overrides are built from the two temporary
// directories, so those must come first. The drive folder takes the place of C: for the listing.
class DumpFolders : public ::testing::Test {
 protected:
  // Neither dump folder is made by the fixture itself, so a test that calls no put sees both
  // missing. A larger minutes_ago means an older file and a later place in the listing.
  void put(const fs::path& p, int minutes_ago, std::size_t size = 3) {
    test::write_text(p, std::string(size, 'x'));
    // The time is set after the write, because writing would stamp the file with the present
    // again.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
  }
  test::TempDir drive_, local_;
  fs::path minidump_ = drive_.path() / "Windows/Minidump";
  fs::path crash_ = local_.path() / "CrashDumps";
  test::ScopedEnv d_{"ZOV_SYSTEM_DRIVE", drive_.path().string()};
  test::ScopedEnv l_{"LOCALAPPDATA", local_.path().string()};
  test::PinnedTz tz_;
};

TEST_F(DumpFolders, BothFoldersNewestFirstByExtensionIgnoringCase) {
  put(minidump_ / "a.dmp", 30, 7);
  put(minidump_ / "B.DMP", 10);
  put(minidump_ / "c.Dmp", 50);
  // These three near misses are the newest entries, so accepting one would put it at the front.
  // The last extension of d.dmp.bak is .bak, and std::filesystem treats .dmp as a name without an
  // extension.
  put(minidump_ / "d.dmp.bak", 1);
  put(minidump_ / "e.dm", 1);
  put(minidump_ / ".dmp", 1);
  fs::create_directories(minidump_ / "f.dmp");
  fs::last_write_time(minidump_ / "f.dmp", fs::file_time_type::clock::now() - std::chrono::minutes(40));
  put(crash_ / "app.exe.1234.dmp", 20);
  const auto l = list_dump_listing();
  std::vector<std::string> names;
  for (const auto& f : l.files) names.push_back(f.file_name);
  EXPECT_EQ(names, (std::vector<std::string>{"B.DMP", "app.exe.1234.dmp", "a.dmp", "f.dmp", "c.Dmp"}));
  // Counts B.DMP, a.dmp, f.dmp and c.Dmp; the fifth entry comes from CrashDumps and is no kernel
  // dump.
  EXPECT_EQ(l.kernel_dumps, 4u);
  EXPECT_EQ(l.files[2].path, "C:\\Windows\\Minidump\\a.dmp");
  EXPECT_EQ(l.files[2].size_bytes, 7u);
  EXPECT_EQ(l.files[3].size_bytes, 0u);  // the folder
  EXPECT_EQ(l.files[1].path, (local_.path() / "CrashDumps" / "app.exe.1234.dmp").string());
  EXPECT_EQ(l.files[2].modified.size(), 19u);
}

TEST_F(DumpFolders, FortyOfFiftyAndNothingWithoutFolders) {
  EXPECT_TRUE(list_dump_files().empty());
  // File i is i * 2 minutes old, so 00 is newest and the cap of 40 ends at 39, which is 78 minutes
  // old.
  for (int i = 0; i < 50; ++i) put(crash_ / fmt::format("{:02}.dmp", i), i * 2);
  const auto files = list_dump_files();
  ASSERT_EQ(files.size(), 40u);
  EXPECT_EQ(files.front().file_name, "00.dmp");
  EXPECT_EQ(files.back().file_name, "39.dmp");
}

TEST_F(DumpFolders, ApplicationDumpsAreListedButAreNoBlueScreen) {
  test::FakeEventLog log;
  test::ScopedEventLog scope(log);
  test::FakeRegistry reg;
  test::ScopedRegistry rs(reg);
  put(crash_ / "app.exe.1.dmp", 5);
  auto a = analyze_event_logs(7);
  ASSERT_EQ(a.minidumps.size(), 1u);
  ASSERT_EQ(a.recommendations.size(), 1u);
  EXPECT_EQ(a.recommendations[0].id, "rec-healthy");
  put(minidump_ / "010124-1.dmp", 5);
  a = analyze_event_logs(7);
  ASSERT_EQ(a.minidumps.size(), 2u);
  // The list now holds two dumps, but the title counts one, because only the file in Minidump is
  // evidence of a blue screen.
  EXPECT_EQ(a.recommendations[0].id, "rec-bsod");
  EXPECT_EQ(a.recommendations[0].title, "블루스크린(BSOD) 감지 — 0건 (덤프 1개)");
}

TEST_F(DumpFolders, AListedKernelDumpIsAnalysedByItsListedPath) {
  test::MinidumpWriter w;
  w.system_info = test::SynthSystemInfo{};
  w.threads = 3;
  test::write_text(minidump_ / "121426-1.dmp", w.bytes());
  test::write_text(crash_ / "app.exe.2.dmp", w.bytes());
  const auto files = list_dump_files();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files) {
    auto a = inspect_dump_file(f.path);
    ASSERT_TRUE(a) << f.path << ": " << a.error();
    EXPECT_EQ(a->path, f.path);
    EXPECT_EQ(a->file_name, f.file_name);
    EXPECT_EQ(a->size_bytes, f.size_bytes);
    EXPECT_EQ(a->thread_count, 3u);
  }
  const std::string gone = "C:\\Windows\\Minidump\\gone.dmp";
  EXPECT_EQ(inspect_dump_file(gone).error(), "덤프 파일을 찾을 수 없습니다: " + gone);
}

}  // namespace
}  // namespace zov::logs
