/*
 * Tests the delete path from verdict to bookkeeping: which paths are refused, how a batch or a
 * single path is moved to the bin or removed, and how the result lists in DiskJobs are pruned
 * afterwards. The protection tables pass the path rules and the profile as arguments, so Windows
 * and POSIX rows run on either host. FakeBin stands in for the system bin where a test has to
 * steer or inspect it, and permanent deletes work on real files in a TempDir. Command tests go
 * through the registry with JSON arguments, so argument reading is covered along with the delete.
 */
#include "cleaner_mod/deletes.hpp"

#include <gtest/gtest.h>

#include "cleaner_mod/commands.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "common/json_read.hpp"
#include "platform/recycle_bin.hpp"
#include "support/scoped_seam.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;
using pfs::PathSemantics;

const ProtectedPlaces kProfile{{"C:\\Users\\Kim"}};

struct Case {
  const char* path;
  bool protected_;
};

// Paths are judged after normalisation, and ".." cannot climb above the drive:
// "C:\a\..\..\Windows" ends at C:\Windows and is protected. Protection covers the named folder,
// not its whole subtree, so Desktop under the profile may be deleted.
TEST(ProtectedPath, WindowsTable) {
  const Case cases[] = {
      {"C:\\", true}, {"D:", true}, {"c:", true}, {"c:/", true}, {"", true}, {"   ", true},
      {"C:\\Windows\\", true}, {"c:/windows", true}, {"C:\\WINDOWS", true}, {"c:\\users\\Public", true},
      {"C:\\Users\\Kim", true}, {"c:/users/kim/", true}, {"C:\\Users\\KIM\\\\", true},
      {"C:\\Program Files", true}, {"c:\\program files (x86)\\x", true}, {"C:\\ProgramData", true},
      {"C:\\Windows\\System32", true},
      {"C:\\Users\\Public\\Documents", false}, {"C:\\Windows\\System32\\drivers", false},
      {"c:/windows/system32/drivers", false}, {"D:\\Games", false}, {"C:\\Temp\\X", false},
      // Spellings that name a protected folder after normalisation.
      {"C:\\Users\\Kim\\Desktop\\..", true}, {"C:/Users//Kim", true}, {"\\\\?\\C:\\Windows", true},
      {"\\\\.\\C:\\Users", true}, {"C:\\Users\\Kim.", true}, {"C:\\Users\\Kim. . ", true},
      {"C:\\Windows\\.\\System32\\.", true}, {"C:\\a\\..\\..\\Windows", true}, {"C:\\x\\..", true},
      {"\\\\?\\D:\\", true}, {"C:\\Users\\Kim\\Desktop", false}, {"C:\\Users\\Kim\\..\\Lee\\Music", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_protected_path(c.path, PathSemantics::Windows, kProfile), c.protected_) << c.path;
}

// A direct child of a system folder is protected but a grandchild is not: /usr/lib is refused,
// /usr/lib/x is allowed. /tmp and /data differ, as their direct children may go. /srv/backup/vol
// lies too deep for that rule and is protected only because places lists it.
TEST(ProtectedPath, PosixSet) {
  const ProtectedPlaces places{{"/home/u", "/mnt/data", "/srv/backup/vol"}};
  const Case cases[] = {
      {"/", true}, {"//", true}, {"/usr", true}, {"/tmp", true}, {"/data", true}, {"/usr/lib", true},
      {"/etc/ssh", true}, {"/var/log", true}, {"/home/other", true}, {"/root/x", true}, {"/media/usb", true},
      // A direct child of each kept top-level folder, none of them named in places.
      {"/mnt/usb", true}, {"/opt/google", true}, {"/srv/www", true}, {"/boot/efi", true},
      {"/home/u", true}, {"/home/u/Documents/..", true}, {"/home//u/", true}, {"/home/u/./", true},
      {"/srv/backup/vol", true}, {"/srv/backup/vol/", true}, {"/mnt/data/../data", true},
      {"/home/u/Documents", false}, {"/tmp/x", false}, {"/usr/lib/x", false}, {"/srv/backup/vol/a", false},
      {"/home/u/a/../b", false},
      {"/data/x", false}, {"/mnt/usb/photos", false}, {"/opt/google/chrome", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_protected_path(c.path, PathSemantics::Posix, places), c.protected_) << c.path;
}

TEST(ProtectedPath, HostProfileAndRelativeFormsAreProtected) {
  test::TempDir dir;
  const std::string profile = pfs::path_text(dir.path());
  // Both variables are set, so the test holds whichever of them the host lookup reads.
  test::ScopedEnv env("USERPROFILE", profile);
  test::ScopedEnv home("HOME", profile);
  EXPECT_TRUE(is_protected_path(profile));
  EXPECT_TRUE(is_protected_path(pfs::path_text(dir.path() / "sub" / "..")));
  // Relative text is resolved against the current folder, here the profile: "." becomes the
  // profile itself, "child" an ordinary folder below it. Declared after dir, this object is
  // destroyed before the folder is.
  ScopedCwd cwd(dir.path());
  EXPECT_TRUE(is_protected_path("."));
  EXPECT_FALSE(is_protected_path("child"));
}

// Waste is what deleting every copy but one would free: three paths of 100 bytes give 200. Pass at
// least one path, since size() - 1 is unsigned.
DuplicateGroup group_of(std::uint64_t size, std::vector<std::string> paths) {
  DuplicateGroup g{"abc", size, size * (paths.size() - 1), {}};
  for (auto& p : paths) g.files.push_back(DuplicateFile{p, "n", "2024-01-01"});
  return g;
}

TEST(ForgetDeletedPath, PrunesGroupsAndRecomputesWaste) {
  DiskJobs jobs;
  jobs.duplicate_groups.set({group_of(100, {"/a/1", "/a/2", "/a/3"}), group_of(7, {"/b/1", "/b/2"})});
  // Three files become two, so the waste is computed again as 100 * (2 - 1) = 100.
  forget_deleted_path(jobs, "/a/2", PathSemantics::Posix);
  auto groups = jobs.duplicate_groups.get();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].files.size(), 2u);
  EXPECT_EQ(groups[0].wasted_bytes, 100u);
  // The spaces around the path are dropped before it is compared. One file is left in the group,
  // which is no longer a duplicate, so the whole group goes and the 7-byte one moves to index 0.
  forget_deleted_path(jobs, " /a/3 ", PathSemantics::Posix);
  groups = jobs.duplicate_groups.get();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size_bytes, 7u);
}

TEST(ForgetDeletedPath, WindowsIgnoresCaseButNotTrailingSeparators) {
  DiskJobs jobs;
  jobs.large_files.set({LargeFile{"x", "c:\\temp\\x", "", 1, 0, "", ""}, LargeFile{"y", "c:\\temp\\y", "", 1, 0, "", ""}});
  jobs.dir_entries.set({DirEntry{"x", "c:\\temp\\x", false, 1}});
  // The comparison folds case but keeps the trailing backslash, so this text matches no entry.
  forget_deleted_path(jobs, "C:\\Temp\\X\\", PathSemantics::Windows);
  EXPECT_EQ(jobs.large_files.get().size(), 2u);
  // One call prunes the large files and the folder entries alike.
  forget_deleted_path(jobs, "C:\\Temp\\X", PathSemantics::Windows);
  ASSERT_EQ(jobs.large_files.get().size(), 1u);
  EXPECT_EQ(jobs.large_files.get()[0].path, "c:\\temp\\y");
  EXPECT_TRUE(jobs.dir_entries.get().empty());
}

TEST(TrashBatchResult, IsSentAsAnArray) {
  // The order is the wire format: moved count, freed bytes, messages.
  EXPECT_EQ(rec::to_text(TrashBatchResult{2, 1048576, {}}), "[2,1048576,[]]");
}

// A recycle bin that records what it was asked and can be told to refuse.
class FakeBin : public platform::RecycleBin {
 public:
  Status move_to_bin(const std::filesystem::path& p) override {
    // Recorded before the refusal is considered, so an empty list proves that no call reached the
    // bin at all.
    asked.push_back(p);
    if (refuse) return fail("거부됨");
    // This overload of rename throws on failure, so `into` must name an existing folder, best kept
    // on the same volume as the item.
    std::filesystem::rename(p, into / p.filename());
    return ok_status();
  }
  std::vector<std::filesystem::path> asked;
  std::filesystem::path into;
  bool refuse = false;
};

using ScopedBin = test::ScopedSeam<platform::RecycleBin, &platform::set_recycle_bin_for_tests>;

// Twelve host spellings, because trash_paths and delete_path take no path rules as an argument.
// The count matters: the batch test below needs more refusals than the ten messages that are kept.
std::vector<std::string> host_protected_samples() {
  if (pfs::host_path_semantics() == PathSemantics::Windows)
    return {"C:\\", "D:", "c:", "c:/", "", "C:\\Windows\\", "c:/windows", "c:\\users\\Public", "C:\\Program Files",
            "C:\\ProgramData", "C:\\Users", "\\\\?\\C:\\Windows"};
  return {"/", "/usr", "/etc", "/var", "/opt", "/home", "/usr/lib", "/etc/ssh", "/var/log", "/boot", "/root", "/srv"};
}

TEST(TrashPaths, TwelveProtectedPathsGiveTenMessages) {
  FakeBin bin;
  ScopedBin scope(bin);
  const auto paths = host_protected_samples();
  ASSERT_EQ(paths.size(), 12u);
  const TrashBatchResult r = trash_paths(paths);
  EXPECT_EQ(r.moved_count, 0u);
  EXPECT_EQ(r.freed_bytes, 0u);
  // Twelve refusals yield ten messages: the list is capped, while the skipping itself goes on for
  // the remaining paths.
  ASSERT_EQ(r.messages.size(), 10u);
  EXPECT_EQ(r.messages[0], "보호 경로 건너뜀: " + paths[0]);
  EXPECT_TRUE(bin.asked.empty());
}

TEST(TrashPaths, MissingPathIsSkippedSilentlyAndFailuresAreMessages) {
  test::TempDir dir;
  FakeBin bin;
  bin.into = dir / "bin";
  std::filesystem::create_directories(bin.into);
  ScopedBin scope(bin);
  make_file(dir / "a.bin", 1234);
  const std::string missing = pfs::path_text(dir / "missing");
  const std::string present = pfs::path_text(dir / "a.bin");
  TrashBatchResult r = trash_paths({missing, present});
  // The missing path adds neither to the count nor to the messages, so only the 1234 bytes of
  // a.bin show.
  EXPECT_EQ(rec::to_text(r), "[1,1234,[]]");
  EXPECT_TRUE(std::filesystem::exists(bin.into / "a.bin"));

  make_file(dir / "b.bin", 5);
  bin.refuse = true;
  const std::string b = pfs::path_text(dir / "b.bin");
  r = trash_paths({b});
  EXPECT_EQ(r.moved_count, 0u);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], b + ": 거부됨");
}

// Runs a registered command by name, as a caller with JSON arguments would. `parsed` has to stay
// alive through run_call, which gets a pointer into it. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
Result<std::string> call(cmd::Registry& reg, const std::string& name, const std::string& args) {
  auto parsed = json::parse(args);
  EXPECT_TRUE(parsed.ok()) << args;
  auto c = reg.find(name);
  EXPECT_TRUE(c.has_value()) << name;
  return c->run_call(cmd::Call{}, &parsed.value());
}

// Writes the text as a JSON string; unescaped Windows backslashes would be read as escape
// sequences.
std::string quote(const std::string& s) { return rec::to_text(s); }

TEST(DeleteSinglePath, MissingPathAnswersTheTextAndPrunesNothing) {
  test::TempDir dir;
  auto jobs = std::make_shared<DiskJobs>();
  const std::string missing = pfs::path_text(dir / "gone");
  jobs->large_files.set({LargeFile{"gone", missing, "", 1, 0, "", ""}});
  cmd::Registry reg;
  register_commands(reg, jobs);
  auto r = call(reg, "delete_single_path", "{\"path\":" + quote(missing) + "}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "이미 삭제되었거나 없는 경로입니다: " + missing);
  // Pruning follows a successful delete only, so the entry for the missing path stays listed.
  EXPECT_EQ(jobs->large_files.get().size(), 1u);
}

TEST(DeleteSinglePath, ToTheBinAnswersTheSizeAndPrunes) {
  test::TempDir dir;
  FakeBin bin;
  bin.into = dir / "bin";
  std::filesystem::create_directories(bin.into);
  ScopedBin scope(bin);
  make_file(dir / "t" / "a", 100);
  make_file(dir / "t" / "s" / "b", 23);
  auto jobs = std::make_shared<DiskJobs>();
  const std::string t = pfs::path_text(dir / "t");
  jobs->dir_entries.set({DirEntry{"t", t, true, 123}});
  cmd::Registry reg;
  register_commands(reg, jobs);
  // A null `permanent` counts as not given, which means the bin. The answer is the size of the
  // tree, 100 + 23 = 123.
  auto r = call(reg, "delete_single_path", "{\"path\":" + quote(t) + ",\"permanent\":null}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "123");
  EXPECT_TRUE(jobs->dir_entries.get().empty());

  make_file(dir / "u", 9);
  bin.refuse = true;
  const std::string u = pfs::path_text(dir / "u");
  auto refused = call(reg, "delete_single_path", "{\"path\":" + quote(u) + "}");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "휴지통 이동 실패: 거부됨");
}

TEST(DeleteSinglePath, ProtectedPathIsRefusedBeforeAnythingElse) {
  for (const auto& p : host_protected_samples()) {
    // These are real host folders and the delete is permanent, so the refusal has to come before
    // any work on the disk.
    auto r = delete_path(p, true);
    ASSERT_FALSE(r.ok()) << p;
    EXPECT_EQ(r.error(), "시스템 핵심 폴더나 드라이브 루트는 직접 삭제할 수 없습니다.");
  }
}

TEST(DeletePermanently, ReadOnlyFileAndTreeAreRemoved) {
  test::TempDir dir;
  make_file(dir / "t" / "ro.bin", 50);
  make_file(dir / "t" / "sub" / "x", 7);
  // Without owner_write the file is read-only, which on Windows blocks its removal until the
  // attribute is cleared. The freed size still counts it: 50 + 7 = 57.
  std::filesystem::permissions(dir / "t" / "ro.bin", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  auto r = delete_path(pfs::path_text(dir / "t"), true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), 57u);
  EXPECT_FALSE(std::filesystem::exists(dir / "t"));
}

TEST(RecycleBinWindows, MovesAFileAndAFolderOutOfTheirPlace) {
  if (pfs::host_path_semantics() != PathSemantics::Windows) GTEST_SKIP() << "the Linux bin is tested with trash-list";
  test::TempDir dir;
  make_file(dir / "휴지통 테스트.bin", 10);
  make_file(dir / "folder" / "inner", 3);
  auto file = platform::recycle_bin().move_to_bin(dir / "휴지통 테스트.bin");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "휴지통 테스트.bin"));
  // The folder is handed over in its long-path form, which the bin has to accept as well as the
  // plain spelling above.
  auto folder = platform::recycle_bin().move_to_bin(pfs::path_from_text(to_long_path(pfs::path_text(dir / "folder"), PathSemantics::Windows)));
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "folder"));
  EXPECT_FALSE(platform::recycle_bin().move_to_bin(dir / "missing").ok());
}

}  // namespace
}  // namespace zov::cleaner
