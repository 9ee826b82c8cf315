// Links, the freedesktop trash and the b3sum oracle: Linux only.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/disk_tools.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "platform/process.hpp"
#include "platform/shared_read_file.hpp"
#include "platform/recycle_bin.hpp"
#include "support/fixed_now.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

// Runs a tool for at most 60 seconds and returns its output as it came, trailing newline included.
// A tool that cannot be run or exits with another code than 0 fails the test, but the caller goes
// on.
std::string run(const std::string& program, const std::vector<std::string>& args) {
  auto r = platform::process_launcher().run_captured(program, args, std::chrono::seconds(60));
  EXPECT_TRUE(r.ok()) << program;
  // EXPECT does not stop the function, so value() must not be reached without a result.
  if (!r) return "";
  EXPECT_EQ(r.value().exit_code, 0) << program << ": " << r.value().stderr_text;
  return r.value().stdout_text;
}

// A BLAKE3 hash is 256 bits, thus 64 hex digits; the cut drops the newline after them.
std::string b3sum(const sfs::path& p) { return run("b3sum", {"--no-names", p.string()}).substr(0, 64); }

TEST(DiskToolsLinks, ExplorerLeavesLinksOut) {
  test::TempDir dir;
  auto jobs = std::make_shared<DiskJobs>();
  make_file(dir / "A" / "x", 100);
  sfs::create_directory_symlink(dir / "A", dir / "L");
  sfs::create_symlink(dir / "A" / "x", dir / "fl");
  ASSERT_TRUE(start_directory_scan(jobs, dir.path().string(), 10).ok());
  ASSERT_TRUE(wait_idle(jobs->explore_job));
  const auto e = jobs->dir_entries.get();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "A");
  // A, L and fl were all looked at, though only A is listed: the progress counts links, the result
  // leaves them out.
  EXPECT_EQ(jobs->explore_job.snapshot().completed, 3u);
}

TEST(DiskToolsLinks, FullAndPartialHashesMatchB3sum) {
  test::TempDir dir;
  std::string data;
  // The product stays below 2^32 (299,999 * 7919 is about 2.38 billion), so the pattern does not
  // depend on wrapping.
  for (unsigned i = 0; i < 300000; ++i) data.push_back(static_cast<char>((i * 7919u) >> 3));
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // the hash reads them.
  std::ofstream(dir / "f", std::ios::binary) << data;
  Cancel no{false};
  EXPECT_EQ(*full_file_hash(dir / "f", no), b3sum(dir / "f"));
  // The first and last 8192 bytes written one after the other: the partial hash must equal the
  // full hash of exactly these 16,384 bytes, with nothing such as the length mixed in.
  std::ofstream(dir / "ht", std::ios::binary) << data.substr(0, 8192) << data.substr(data.size() - 8192);
  const auto partial = partial_file_hash(dir / "f", data.size());
  ASSERT_TRUE(partial.has_value());
  std::string hex;
  for (auto b : *partial) hex += fmt::format("{:02x}", b);
  EXPECT_EQ(hex, b3sum(dir / "ht"));
  // Empty and sparse files too.
  std::ofstream(dir / "empty", std::ios::binary).close();
  EXPECT_EQ(*full_file_hash(dir / "empty", no), b3sum(dir / "empty"));
  {
    std::ofstream s(dir / "sparse", std::ios::binary);
    s.seekp(5 * 1048576 - 1);
    s.put('!');
  }
  EXPECT_EQ(*full_file_hash(dir / "sparse", no), b3sum(dir / "sparse"));
}

TEST(DiskToolsLinks, DuplicateGroupAgreesWithB3sumAndIgnoresLinks) {
  test::TempDir dir;
  auto jobs = std::make_shared<DiskJobs>();
  for (const char* n : {"a", "b", "c"}) {
    std::ofstream s(dir / n, std::ios::binary);
    s.seekp(10 * 1048576 - 1);
    s.put('z');
  }
  sfs::create_symlink(dir / "a", dir / "link");
  sfs::create_directory(dir / "d");
  // This link leads back to the start, so a walk that followed it would meet the same files again;
  // files_processed staying at 3 shows that it does not.
  sfs::create_directory_symlink(dir.path(), dir / "d" / "loop");
  ASSERT_TRUE(start_duplicate_scan(jobs, dir.path().string(), 0).ok());
  ASSERT_TRUE(wait_idle(jobs->duplicates_job));
  const auto g = jobs->duplicate_groups.get();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].files.size(), 3u);
  // Two of the three 10 MiB copies are surplus: 2 * 10,485,760.
  EXPECT_EQ(g[0].wasted_bytes, 20'971'520u);
  EXPECT_EQ(g[0].hash_short, b3sum(dir / "a").substr(0, 12));
  EXPECT_EQ(jobs->duplicates_job.snapshot().files_processed, 3u);

  // A start at a link to a folder walks nothing.
  sfs::create_directory_symlink(dir.path(), dir / "rootlink");
  // The start is accepted, as the path does lead to a folder, but the walk does not enter the
  // link. The empty result also replaces the group found before.
  ASSERT_TRUE(start_duplicate_scan(jobs, (dir / "rootlink").string(), 0).ok());
  ASSERT_TRUE(wait_idle(jobs->duplicates_job));
  EXPECT_TRUE(jobs->duplicate_groups.get().empty());
}

TEST(DeletesLinks, PermanentDeleteStopsAtALinkAndKeepsItsTarget) {
  test::TempDir dir;
  make_file(dir / "target" / "keep", 10);
  make_file(dir / "t" / "file", 5);
  sfs::create_directory_symlink(dir / "target", dir / "t" / "link");
  // One link inside the tree makes the whole call fail with the link message. What must survive is
  // the link and its target; the fate of t/file is left open here.
  auto r = delete_path((dir / "t").string(), true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "심볼릭 링크/정션 폴더는 안전을 위해 삭제하지 않습니다.");
  EXPECT_TRUE(sfs::is_symlink(dir / "t" / "link"));
  EXPECT_TRUE(sfs::exists(dir / "target" / "keep"));
  // A link given directly is refused too.
  auto direct = delete_path((dir / "t" / "link").string(), true);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), "심볼릭 링크/정션 폴더는 안전을 위해 삭제하지 않습니다.");
  EXPECT_TRUE(sfs::exists(dir / "target" / "keep"));
}

TEST(DeletesLinks, SizeNeverFollowsALinkOutOfTheTree) {
  test::TempDir dir;
  make_file(dir / "t" / "a", 10);
  make_file(dir / "other" / "b", 7);
  sfs::create_directory_symlink(dir / "other", dir / "t" / "lo");
  sfs::create_directory_symlink(dir / "t", dir / "t" / "back");  // a cycle
  sfs::create_symlink(dir / "t" / "a", dir / "t" / "fl");
  // Following this link would measure the whole system. The expected 10 bytes are those of t/a
  // alone.
  sfs::create_directory_symlink("/", dir / "t" / "root");
  // What goes to the trash is t with its links, not what they lead to.
  EXPECT_EQ(path_size_recursive(dir / "t"), 10u);
}

TEST(DeletesLinks, ParentDotDotAndLinkedParentsCannotReachTheProfile) {
  test::TempDir dir;
  const sfs::path profile = dir / "home" / "u";
  sfs::create_directories(profile / "Documents");
  sfs::create_directory_symlink(profile, dir / "alias");
  test::ScopedEnv env("USERPROFILE", profile.string());
  test::ScopedEnv home("HOME", profile.string());
  // Three ways to the same profile: up from a child, with extra slashes, and through a link. The
  // "/." after alias makes the path mean the folder behind the link.
  for (const auto& p : {(profile / "Documents" / "..").string(), profile.string() + "//", (dir / "alias" / ".").string()}) {
    auto r = delete_path(p, true);
    ASSERT_FALSE(r.ok()) << p;
    // The message matters: it is the one for protected folders, not the one for links, so the path
    // was resolved before it was judged.
    EXPECT_EQ(r.error(), "시스템 핵심 폴더나 드라이브 루트는 직접 삭제할 수 없습니다.") << p;
  }
  EXPECT_TRUE(sfs::exists(profile / "Documents"));
  EXPECT_TRUE(is_protected_path("/"));
  EXPECT_TRUE(is_protected_path("/usr"));
  EXPECT_TRUE(is_protected_path("/home/someone"));
  EXPECT_TRUE(is_protected_path("/proc"));
}

TEST(RecycleBinLinux, MovesIntoTheHomeTrashThatTrashListReads) {
  if (!platform::find_on_path("trash-list")) GTEST_SKIP() << "trash-cli missing: run scripts/setup";
  test::TempDir dir;
  const sfs::path data = dir / "xdg";
  sfs::create_directories(data);
  // Puts the home trash inside the test folder, so the user's real trash stays out of the test and
  // the items are on the same volume as their trash.
  test::ScopedEnv xdg("XDG_DATA_HOME", data.string());
  // Spaces, non-ASCII letters and a percent sign have to be encoded in the info file; trash-list
  // must give them back unchanged.
  const sfs::path item = dir / "사진 모음 100%.bin";
  make_file(item, 4321);
  make_file(dir / "folder" / "inner", 3);
  ASSERT_TRUE(platform::recycle_bin().move_to_bin(item).ok());
  ASSERT_TRUE(platform::recycle_bin().move_to_bin(dir / "folder").ok());
  EXPECT_FALSE(sfs::exists(item));
  EXPECT_FALSE(sfs::exists(dir / "folder"));
  EXPECT_EQ(sfs::file_size(data / "Trash" / "files" / item.filename()), 4321u);
  EXPECT_TRUE(sfs::exists(data / "Trash" / "files" / "folder" / "inner"));
  // Same name again: a second entry.
  make_file(item, 1);
  ASSERT_TRUE(platform::recycle_bin().move_to_bin(item).ok());
  // On a name clash the number is added after the full file name, ahead of the .trashinfo ending.
  EXPECT_TRUE(sfs::exists(data / "Trash" / "info" / (item.filename().string() + ".2.trashinfo")));
  const std::string listed = run("trash-list", {});
  // The space before and the newline after the path pin down the whole of it, so a longer or
  // shorter path does not match.
  EXPECT_NE(listed.find(" " + item.string() + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" " + (dir / "folder").string() + "\n"), std::string::npos) << listed;

  auto missing = platform::recycle_bin().move_to_bin(dir / "nothing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("항목을 찾을 수 없습니다"), std::string::npos);
}

TEST(RecycleBinLinux, ALinkIsMovedItselfAndDeleteSinglePathAnswersTheSize) {
  test::TempDir dir;
  const sfs::path data = dir / "xdg";
  sfs::create_directories(data);
  test::ScopedEnv xdg("XDG_DATA_HOME", data.string());
  make_file(dir / "real" / "x", 50);
  sfs::create_symlink(dir / "real" / "x", dir / "lnk");
  {
    const test::PinnedTz zone;  // UTC+9
    // The clock and zone hold for this one move. 20:30:15 UTC plus nine hours is 05:30:15 on the
    // next day, so an info file written in UTC would show the wrong date too.
    const test::FixedNow now("2030-05-01T20:30:15Z");
    ASSERT_TRUE(platform::recycle_bin().move_to_bin(dir / "lnk").ok());
  }
  // Moving the link must not move what it points to: real/x keeps its 50 bytes below.
  EXPECT_TRUE(sfs::is_symlink(data / "Trash" / "files" / "lnk"));
  // The deletion date is the program's clock in local time.
  const std::string info = test::read_text(data / "Trash" / "info" / "lnk.trashinfo");
  EXPECT_NE(info.find("\nDeletionDate=2030-05-02T05:30:15\n"), std::string::npos) << info;
  EXPECT_EQ(sfs::file_size(dir / "real" / "x"), 50u);
  // With permanent false the tree goes to the same trash, and the answer is its size, although on
  // the same volume no space has been freed yet.
  auto freed = delete_path((dir / "real").string(), false);
  ASSERT_TRUE(freed.ok()) << freed.error();
  EXPECT_EQ(freed.value(), 50u);
  EXPECT_TRUE(sfs::exists(data / "Trash" / "files" / "real" / "x"));
}

// An item on another volume goes to that volume's trash of this user: the
// shared sticky .Trash/$uid when there is one, else .Trash-$uid, and never a
// folder in the shared trash that somebody else made. /dev/shm is the second
// volume here; what the test adds to its trash folders it takes away again.
TEST(RecycleBinLinux, AnotherVolumesItemGoesToThatVolumesTrashOfThisUser) {
  test::TempDir dir;
  const sfs::path top = "/dev/shm";
  // The device number tells volumes apart; /dev/shm is of use here only if it differs from that of
  // the test folder.
  const auto volume = [](const sfs::path& p) { return run("stat", {"-c", "%d", p.string()}); };
  if (!sfs::is_directory(top) || volume(top) == volume(dir.path())) GTEST_SKIP() << "no second volume";
  const sfs::path shared = top / ".Trash";
  // symlink_status looks at the entry itself, so a dangling link counts as present too and is left
  // alone.
  if (sfs::exists(sfs::symlink_status(shared))) GTEST_SKIP() << shared << " is there already";
  std::string uid = run("id", {"-u"});
  // Strips the newline that id prints; left in, it would end up in the folder names built from
  // uid.
  uid.erase(uid.find_last_not_of('\n') + 1);
  const sfs::path own = top / (".Trash-" + uid);
  // Asked before the first move, because the move may create this folder. It decides whether the
  // cleanup may remove all of it or just the test's own entries.
  const bool own_was_there = sfs::exists(own);
  test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  // The test folder's name makes the entry names distinct from what the user's trash may already
  // hold.
  const std::string folder = "zov-volume-trash-" + dir.path().filename().string();
  sfs::create_directories(top / folder);
  // A destructor does the cleaning, so it also runs when an ASSERT leaves the test early. The
  // error_code overloads keep a failed removal from throwing out of it.
  struct CleanUp {
    sfs::path shared, own, folder;
    std::vector<std::string> names;
    bool remove_own;
    ~CleanUp() {
      std::error_code ec;
      sfs::remove_all(shared, ec);
      sfs::remove_all(folder, ec);
      if (remove_own) {
        sfs::remove_all(own, ec);
        return;
      }
      for (const auto& n : names) {
        sfs::remove_all(own / "files" / n, ec);
        sfs::remove(own / "info" / (n + ".trashinfo"), ec);
      }
    }
  } clean{shared, own, top / folder, {}, !own_was_there};
  const auto item = [&](const std::string& name) {
    // Noted before the file is made, so the cleanup knows the name whatever step fails afterwards.
    clean.names.push_back(name);
    const sfs::path p = top / folder / name;
    make_file(p, 77);
    return p;
  };
  const std::string a = folder + "-a";
  const sfs::path pa = item(a);

  // No shared trash: .Trash-$uid, with the path relative to the volume's top.
  ASSERT_TRUE(platform::recycle_bin().move_to_bin(pa).ok());
  EXPECT_FALSE(sfs::exists(pa));
  EXPECT_EQ(sfs::file_size(own / "files" / a), 77u);
  const std::string info = test::read_text(own / "info" / (a + ".trashinfo"));
  // The stored path starts below /dev/shm and has no leading slash.
  EXPECT_NE(info.find("\nPath=" + folder + "/" + a + "\n"), std::string::npos) << info;

  // A shared sticky .Trash: this user's folder in it.
  sfs::create_directory(shared);
  // Set in a second step because the umask limits the mode a new folder gets, and the sticky bit
  // is what makes the shared trash acceptable.
  sfs::permissions(shared, sfs::perms::all | sfs::perms::sticky_bit);
  const sfs::path pb = item(folder + "-b");
  ASSERT_TRUE(platform::recycle_bin().move_to_bin(pb).ok());
  EXPECT_EQ(sfs::file_size(shared / uid / "files" / pb.filename()), 77u);

  // This user's folder in the shared trash made by somebody else: not used.
  if (uid == "0") {
    sfs::remove_all(shared / uid);
    sfs::create_directories(shared / uid / "files");
    sfs::create_directories(shared / uid / "info");
    run("chown", {"-R", "65534:65534", (shared / uid).string()});
    const sfs::path pc = item(folder + "-c");
    ASSERT_TRUE(platform::recycle_bin().move_to_bin(pc).ok());
    EXPECT_TRUE(sfs::is_empty(shared / uid / "files"));
    // The item falls back to .Trash-$uid, even though a usable sticky .Trash exists.
    EXPECT_EQ(sfs::file_size(own / "files" / pc.filename()), 77u);
  }
}

// What the duplicate hashing opens: a file, never a link, a folder or a FIFO.
TEST(HashedFileOpen, RefusesFoldersLinksAndFifos) {
  test::TempDir dir;
  make_file(dir / "f", 3);
  sfs::create_symlink(dir / "f", dir / "l");
  using platform::SharedReadFile;
  EXPECT_TRUE(SharedReadFile::open_regular(dir / "f").ok());
  EXPECT_FALSE(SharedReadFile::open_regular(dir / "l").ok());
  EXPECT_FALSE(SharedReadFile::open_regular(dir.path()).ok());
  run("mkfifo", {(dir / "p").string()});
  // A plain open for reading would wait for a writer on the FIFO, so a wrong order of checks could
  // show as a hang instead of a failure.
  EXPECT_FALSE(SharedReadFile::open_regular(dir / "p").ok());
}

}  // namespace
}  // namespace zov::cleaner
