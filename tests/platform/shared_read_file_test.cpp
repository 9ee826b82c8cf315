#include "platform/shared_read_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/synced_file.hpp"

namespace zov::platform {
namespace {

namespace fs = std::filesystem;

fs::path scratch_dir(const char* leaf) {
  fs::path dir = fs::temp_directory_path() / (std::string("zov-shared-read-") + leaf);
  // The folder name is fixed and a failed ASSERT skips the removal at a test's end, so leftovers
  // of an earlier run are cleared before CreateNew is used.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The whole content, also while a writer keeps the file open and goes on
// appending to it (a session being recorded is read back this way).
TEST(ReadWholeFile, ReadsAFileThatIsStillBeingWritten) {
  const fs::path dir = scratch_dir("open");
  const fs::path file = dir / "log.jsonl";
  auto writer = SyncedFile::open(file, SyncedFile::Mode::CreateNew);
  ASSERT_TRUE(writer.ok()) << writer.error();
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "{\"line\":" + std::to_string(i) + "}\n";
  ASSERT_TRUE(writer.value().write_all(expected).ok());
  auto first = read_whole_file(file, 1 << 20);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), expected);
  ASSERT_TRUE(writer.value().write_all("#END\n").ok());
  auto second = read_whole_file(file, 1 << 20);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), expected + "#END\n");
  ASSERT_TRUE(writer.value().close().ok());
  fs::remove_all(dir);
}

TEST(ReadWholeFile, AnEmptyFileIsEmptyAndAMissingOneOrAFolderFails) {
  const fs::path dir = scratch_dir("missing");
  {
    auto w = SyncedFile::open(dir / "empty", SyncedFile::Mode::CreateNew);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.value().close().ok());
  }
  auto empty = read_whole_file(dir / "empty", 0);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty.value().empty());
  auto missing = read_whole_file(dir / "no such file", 100);
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
  auto folder = read_whole_file(dir, 100);
  ASSERT_FALSE(folder.ok());
  EXPECT_FALSE(folder.error().empty());
  fs::remove_all(dir);
}

// The cap holds at the byte: a file of exactly `max_bytes` is read, one byte
// more is refused with a sentence naming the cap.
TEST(ReadWholeFile, TheCapHoldsAtTheByte) {
  const fs::path dir = scratch_dir("cap");
  auto w = SyncedFile::open(dir / "f", SyncedFile::Mode::CreateNew);
  ASSERT_TRUE(w.ok()) << w.error();
  ASSERT_TRUE(w.value().write_all(std::string(100'000, 'x')).ok());
  ASSERT_TRUE(w.value().close().ok());
  struct Case {
    std::uint64_t cap;
    bool read;
  } cases[] = {{100'000, true}, {100'001, true}, {99'999, false}, {0, false}};
  for (const auto& c : cases) {
    auto got = read_whole_file(dir / "f", c.cap);
    EXPECT_EQ(got.ok(), c.read) << c.cap;
    if (got.ok()) {
      EXPECT_EQ(got.value().size(), 100'000u) << c.cap;
    } else {
      EXPECT_EQ(got.error(), "파일이 너무 큽니다 (최대 " + std::to_string(c.cap) + " 바이트)");
    }
  }
  fs::remove_all(dir);
}

// A file whose length the system does not tell (a device that never ends)
// is still cut at the cap rather than read until memory runs out.
TEST(ReadWholeFile, TheCapHoldsWhenTheLengthIsUnknown) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no endless device here";
  auto got = read_whole_file("/dev/zero", 1 << 20);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "파일이 너무 큽니다 (최대 1048576 바이트)");
}

}  // namespace
}  // namespace zov::platform
