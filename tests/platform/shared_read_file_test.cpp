/*
 * Checks that read_file_shared returns a file's full content while a SyncedFile writer still has
 * it open, and that it tells an empty file, a success with no text, from a missing one, an error
 * with a message. Each test works in its own folder under the system's temporary directory.
 */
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
TEST(ReadFileShared, ReadsAFileThatIsStillBeingWritten) {
  const fs::path dir = scratch_dir("open");
  const fs::path file = dir / "log.jsonl";
  auto writer = SyncedFile::open(file, SyncedFile::Mode::CreateNew);
  ASSERT_TRUE(writer.ok()) << writer.error();
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "{\"line\":" + std::to_string(i) + "}\n";
  ASSERT_TRUE(writer.value().write_all(expected).ok());
  auto first = read_file_shared(file);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), expected);
  ASSERT_TRUE(writer.value().write_all("#END\n").ok());
  // The writer is closed only after this read, so the appended line has to be visible without a
  // close.
  auto second = read_file_shared(file);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), expected + "#END\n");
  ASSERT_TRUE(writer.value().close().ok());
  fs::remove_all(dir);
}

TEST(ReadFileShared, AnEmptyFileIsEmptyAndAMissingOneFails) {
  const fs::path dir = scratch_dir("missing");
  {
    auto w = SyncedFile::open(dir / "empty", SyncedFile::Mode::CreateNew);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.value().close().ok());
  }
  auto empty = read_file_shared(dir / "empty");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty.value().empty());
  auto missing = read_file_shared(dir / "no such file");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zov::platform
