// Windows spellings of a protected folder: 8.3 short names and stream
// suffixes reach the same object and get the same verdict, for the text
// test and for the deletes, which judge the system's final path. The
// profile is a folder the test makes; nothing outside it can be touched.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <map>

#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "support/faulty_fs.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;
using pfs::PathSemantics;

// Text alone decides here; no disk is consulted. A short name directly under the drive is
// protected, and so is its direct child, while one deeper down, as in C:\Temp\A~1\x, is not. A
// stream suffix is left out of the verdict, so C:\Users::$INDEX_ALLOCATION is judged as C:\Users.
TEST(ProtectedPathText, ShortNamesAndStreamSuffixesOfRootsAreProtected) {
  const ProtectedPlaces places{{"C:\\Users\\Kim"}};
  const struct {
    const char* path;
    bool protected_;
  } cases[] = {
      {"C:\\PROGRA~1", true}, {"c:\\progra~2\\", true}, {"C:\\PROG~BDQ\\victim", true},
      {"C:\\Users::$INDEX_ALLOCATION", true}, {"C:\\Windows:$I30:$INDEX_ALLOCATION", true},
      {"C:\\Users\\Kim::$INDEX_ALLOCATION", true}, {"C:\\Users\\Kim:stream", true},
      {"C:\\Program Files\\x::$DATA", true}, {"C:\\Temp\\A~1\\x", false}, {"C:\\Temp\\report~1.txt", false},
      {"D:\\Games\\x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_protected_path(c.path, PathSemantics::Windows, places), c.protected_) << c.path;
}

#ifdef _WIN32

std::wstring wide(const std::string& s) { return pfs::path_from_text(s).wstring(); }

// Snapshot of a tree as relative path to kind and size. Comparing two snapshots shows an entry
// that was added, removed, renamed or resized, but not changed content of equal length.
std::map<std::string, std::string> listing(const sfs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : sfs::recursive_directory_iterator(root))
    out[pfs::path_text(sfs::relative(e.path(), root))] =
        e.is_directory() ? "dir" : "file " + std::to_string(sfs::file_size(e.path()));
  return out;
}

TEST(DeletesWindows, ShortNamesAndStreamSuffixesOfTheProfileAreRefused) {
  test::TempDir dir;
  const sfs::path profile = dir.path() / "Profile With A Long Name";
  make_file(profile / "Documents" / "a.txt", 11);
  test::ScopedEnv env("USERPROFILE", pfs::path_text(profile));
  wchar_t buf[1024];
  // On success the result is the length without the terminator, which is why the string below is
  // built from buf and n; 0 means the call failed.
  const DWORD n = GetShortPathNameW(profile.wstring().c_str(), buf, 1024);
  ASSERT_GT(n, 0u);
  const std::string short_form = pfs::path_text(sfs::path(std::wstring(buf, n)));
  // A volume without 8.3 names gives the long name back, and the short spellings below would then
  // test nothing new.
  ASSERT_NE(short_form, pfs::path_text(profile)) << "no short name was made";
  const std::string p = pfs::path_text(profile);
  const std::string spellings[] = {
      short_form, short_form + "\\", short_form + "\\Documents\\..", p + "::$INDEX_ALLOCATION",
      p + ":$I30:$INDEX_ALLOCATION", short_form + "::$INDEX_ALLOCATION", p + "\\Documents\\..\\.",
  };
  test::FaultyFs seam;
  // Set before the first delete, so that a spelling which slips past the verdict cannot change
  // anything outside the test folder; the attempts are counted and must be 0 at the end.
  seam.confine_changes_to(dir.path());
  const auto before = listing(dir.path());
  for (const auto& s : spellings) {
    // Each spelling is tried permanently, through the bin and in a batch, since all three must
    // reach the same verdict.
    for (bool permanent : {true, false}) {
      auto r = delete_path(s, permanent);
      ASSERT_FALSE(r.ok()) << s;
      EXPECT_EQ(r.error(), "시스템 핵심 폴더나 드라이브 루트는 직접 삭제할 수 없습니다.") << s;
    }
    const auto batch = trash_paths(std::vector<std::string>{s});
    EXPECT_EQ(batch.moved_count, 0u) << s;
    // Compared inside the loop, so a failure names the spelling that changed the tree.
    EXPECT_EQ(listing(dir.path()), before) << s;
  }
  EXPECT_EQ(seam.violations(), 0);
}

// The counterpart of the refusals: a short name is no reason to refuse when the folder it leads to
// is an ordinary one. The freed size is that of inner.bin, and the check is made on the long name.
TEST(DeletesWindows, AShortNameBelowTheProfileIsDeletedAsItsLongName) {
  test::TempDir dir;
  make_file(dir.path() / "A Folder With A Long Name" / "inner.bin", 7);
  wchar_t buf[1024];
  const DWORD n = GetShortPathNameW((dir.path() / "A Folder With A Long Name").wstring().c_str(), buf, 1024);
  ASSERT_GT(n, 0u);
  auto r = delete_path(pfs::path_text(sfs::path(std::wstring(buf, n))), true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), 7u);
  EXPECT_FALSE(sfs::exists(dir.path() / "A Folder With A Long Name"));
}

#endif

}  // namespace
}  // namespace zov::cleaner
