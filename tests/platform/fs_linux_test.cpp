// The Linux side of the file-system facility: links are never followed,
// mount points below the start are reparse points, error texts stay in the
// C locale.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/child_process.hpp"
#include "platform/fs.hpp"
#include "platform/walker.hpp"
#include "support/scratch.hpp"

namespace zov::platform::fs {
namespace {

namespace sfs = std::filesystem;

TEST(FsLinux, LinksAreReparsePointsAndAreNotOpenedAsFolders) {
  test::TempDir tmp;
  sfs::create_directories(tmp / "real");
  sfs::create_directory_symlink(tmp / "real", tmp / "link");
  auto& fs = file_system();
  // Follow::No describes the link itself, so is_dir is false although the target is a folder;
  // Follow::Yes below describes the target.
  auto meta = fs.stat(tmp / "link", Follow::No);
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->is_reparse);
  EXPECT_TRUE(meta->is_symlink);
  EXPECT_FALSE(meta->is_dir);
  EXPECT_TRUE(fs.stat(tmp / "link", Follow::Yes)->is_dir);
  // The link points at a real folder, yet the open has to fail with ENOTDIR, code 20 on Linux,
  // because open_dir does not go through links.
  auto dir = fs.open_dir(tmp / "link");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().text, "Not a directory (os error 20)");
}

TEST(FsLinux, AMountPointBelowTheStartIsAReparsePointButTheStartIsNot) {
  auto& fs = file_system();
  auto root = fs.open_dir("/");
  ASSERT_TRUE(root);
  auto proc = fs.stat_child(*root.value(), "proc");
  ASSERT_TRUE(proc);
  EXPECT_TRUE(proc->is_dir);
  EXPECT_TRUE(proc->is_reparse);
  // The same folder gives two answers: named as a start by stat it is plain, while lstat_entry
  // judges it as an entry of its parent, where it is a mount point.
  EXPECT_FALSE(fs.stat("/proc", Follow::No)->is_reparse);
  EXPECT_TRUE(fs.lstat_entry("/proc")->is_reparse);
  // A walk of /proc itself enters it.
  int seen = 0;
  // The fifth entry at depth 1 makes the callback return false, so the count ends at exactly 5
  // however many more entries there are.
  walk(fs, "/proc", WalkOptions{}, [&](const WalkEntry& e) {
    if (e.depth == 1) ++seen;
    return seen < 5;
  });
  EXPECT_EQ(seen, 5);
}

// The system's texts follow the user's locale as the environment names it
// (English in the C locale these tests run in), not the locale the process set
// for itself.
TEST(FsLinux, ErrorTextsFollowTheUserLocale) {
  if (const char* child = std::getenv("ZOV_OS_ERROR_EXPECT")) {
    EXPECT_EQ(os_error_text(2), std::string(child) + " (os error 2)");
    return;
  }
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(os_error_text(1), "Operation not permitted (os error 1)");
  EXPECT_EQ(os_error_text(39), "Directory not empty (os error 39)");
  std::setlocale(LC_ALL, saved.c_str());

  // A Korean user: the same test in a process of its own, with a Korean
  // locale made for it (the system has the Korean texts, not always the locale).
  test::TempDir tmp;
  const std::string locales = (tmp.path() / "locales").string();
  sfs::create_directories(locales);
  auto def = ChildProcess::start("/usr/bin/localedef", {"-i", "ko_KR", "-f", "UTF-8", locales + "/ko_KR.UTF-8"});
  if (!def.ok() || !def.value().wait_for(std::chrono::seconds(120)) || !sfs::exists(locales + "/ko_KR.UTF-8"))
    GTEST_SKIP() << "no Korean locale can be made here";
  auto child = ChildProcess::start(
      "/usr/bin/env", {"LC_ALL=ko_KR.UTF-8", "LOCPATH=" + locales, "ZOV_OS_ERROR_EXPECT=그런 파일이나 디렉터리가 없습니다",
                       sfs::read_symlink("/proc/self/exe").string(), "--gtest_filter=FsLinux.ErrorTextsFollowTheUserLocale"});
  ASSERT_TRUE(child.ok()) << child.error();
  const auto exit = child.value().wait_for(std::chrono::seconds(120));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exit_code, 0) << "the Korean text was not given";
}

TEST(FsLinux, PathsLongerThanPathMaxWork) {
  test::TempDir tmp;
  const std::string seg(200, 'x');
  sfs::path deep = tmp.path();
  const auto old = sfs::current_path();
  sfs::current_path(deep);
  // Each level adds a slash and 200 bytes, so 25 levels give 5025 bytes on top of the scratch
  // path. Entering each folder keeps the names passed to the kernel short; the whole path in one
  // call would fail with ENAMETOOLONG.
  for (int i = 0; i < 25; ++i) {
    sfs::create_directory(seg);
    sfs::current_path(seg);
    deep /= seg;
  }
  std::ofstream("f") << "abc";
  sfs::current_path(old);
  ASSERT_GT(deep.native().size(), 4096u);
  auto& fs = file_system();
  auto meta = fs.stat(deep / "f", Follow::No);
  ASSERT_TRUE(meta) << meta.error().text;
  EXPECT_EQ(meta->size, 3u);
  EXPECT_TRUE(fs.remove_file(deep / "f"));
  std::size_t entries = 0;
  walk(fs, tmp.path(), WalkOptions{}, [&](const WalkEntry& e) {
    EXPECT_FALSE(e.is_error()) << e.error.text;
    ++entries;
    return true;
  });
  // The start and its 25 nested folders; f is already gone.
  EXPECT_EQ(entries, 26u);
  // Deepest first, since a folder must be empty to be removed.
  for (int i = 25; i > 0; --i) {
    EXPECT_TRUE(fs.remove_dir(deep));
    deep = deep.parent_path();
  }
}

}  // namespace
}  // namespace zov::platform::fs
