// Deletes act on the object the protection test judged: every spelling of a
// protected folder, a NUL, a link on the way and a parent swapped for a link
// after the check, each for a permanent delete, a move to the trash and a
// batch move. Linux: links stand where Windows has junctions.
//
// Everything a test could delete lies in its own temporary folder: HOME,
// USERPROFILE and the trash point there too.
#include <gtest/gtest.h>

#include <map>

#include "cleaner_mod/commands.hpp"
#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "common/json_read.hpp"
#include "support/faulty_fs.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

constexpr const char* kProtected = "시스템 핵심 폴더나 드라이브 루트는 직접 삭제할 수 없습니다.";
constexpr const char* kLink = "심볼릭 링크/정션 폴더는 안전을 위해 삭제하지 않습니다.";
constexpr const char* kNul = "경로에 NUL 문자가 들어 있어 삭제할 수 없습니다.";

// Every entry below `root` with its kind and size, links not followed.
std::map<std::string, std::string> listing(const sfs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = sfs::recursive_directory_iterator(root); it != sfs::recursive_directory_iterator(); ++it) {
    const auto st = it->symlink_status();
    std::string what = sfs::is_symlink(st) ? "link->" + sfs::read_symlink(it->path()).string()
                       : sfs::is_directory(st) ? "dir"
                                               : "file " + std::to_string(sfs::file_size(it->path()));
    out[sfs::relative(it->path(), root).string()] = what;
  }
  return out;
}

enum class Mode { Permanent, Trash, Batch };
const char* name_of(Mode m) { return m == Mode::Permanent ? "permanent" : m == Mode::Trash ? "trash" : "batch"; }

// The refusal text of one request, or "" when it went through.
std::string attempt(Mode mode, const std::string& path) {
  if (mode == Mode::Batch) {
    const TrashBatchResult r = trash_paths(std::vector<std::string>{path});
    if (r.moved_count != 0) return "";
    return r.messages.empty() ? "(silent)" : r.messages[0];
  }
  auto r = delete_path(path, mode == Mode::Permanent);
  return r.ok() ? "" : r.error();
}

// T/home/victim is the profile (HOME and USERPROFILE), T/home is not in the
// fixed table, T/q/home is a second protected place reached through links.
class ReachTree : public EngineTree {
 protected:
  void SetUp() override {
    file("home/victim/Documents/a.txt", 11);
    file("home/victim/b.bin", 22);
    dir("home/victim/sub");
    file("home/decoy/x", 3);
    file("a/victim/decoy.txt", 4);
    file("q/r/keep", 5);
    file("q/home/secret", 6);
    sfs::create_directory_symlink(at("q/r"), at("lnk"));
    sfs::create_directory_symlink(at("home/victim"), at("alias"));
    profile_.emplace("USERPROFILE", pfs::path_text(at("home/victim")));
    home_.emplace("HOME", pfs::path_text(at("home/victim")));
    xdg_.emplace("XDG_DATA_HOME", pfs::path_text(trash_.path()));
  }
  // The second protected place sits where "lnk/.." leads.
  void protect_q_home() { home_.emplace("HOME", pfs::path_text(at("q/home"))); }

  test::TempDir trash_;
  std::optional<test::ScopedEnv> profile_, home_, xdg_;
};

TEST_F(ReachTree, EverySpellingOfAProtectedFolderIsRefusedInEveryMode) {
  const std::string v = pfs::path_text(at("home/victim"));
  const std::string t = pfs::path_text(tmp_.path());
  struct Case {
    std::string path;
    const char* refusal;
  };
  const Case cases[] = {
      {v, kProtected},
      {v + "/", kProtected},
      {v + "/.", kProtected},
      {v + "//", kProtected},
      {v + "/sub/..", kProtected},
      {v + "/Documents/../.", kProtected},
      {t + "/home/./victim", kProtected},
      {t + "/home/../home/victim", kProtected},
      {t + "//home///victim", kProtected},
      {v + "/..", kProtected},                 // T/home, which holds the profile
      {v + "/sub/../..", kProtected},
      {t + "/alias/.", kProtected},            // the profile through a link
      {t + "/alias/Documents/..", kProtected},
      {t + "/alias/Documents", kLink},         // a link on the way is never followed
      {t + "/lnk/../home/victim", kProtected},
      {v + std::string(1, '\0') + "x", kNul},  // the system would stop at the NUL
      {v + std::string(1, '\0'), kNul},
  };
  const auto before = listing(tmp_.path());
  for (Mode mode : {Mode::Permanent, Mode::Trash, Mode::Batch}) {
    for (const auto& c : cases) {
      const std::string shown = std::string(name_of(mode)) + " " + c.path;
      const std::string got = attempt(mode, c.path);
      if (mode == Mode::Batch) {
        const std::string want = c.refusal == kProtected ? "보호 경로 건너뜀: " + c.path : c.path + ": " + c.refusal;
        EXPECT_EQ(got, want) << shown;
      } else {
        EXPECT_EQ(got, c.refusal) << shown;
      }
      EXPECT_EQ(listing(tmp_.path()), before) << shown;
    }
  }
  EXPECT_TRUE(sfs::is_empty(trash_.path()) || !sfs::exists(trash_.path() / "Trash" / "files" / "victim"));
}

TEST_F(ReachTree, DotDotAfterALinkNeverReachesWhatTheLinkLeadsTo) {
  // The text "T/lnk/../home" reads as T/home (a decoy); the system would go
  // through lnk to T/q and take T/q/home, the protected place.
  protect_q_home();
  const std::string p = pfs::path_text(tmp_.path()) + "/lnk/../home";
  const auto before = listing(tmp_.path());
  for (Mode mode : {Mode::Permanent, Mode::Trash, Mode::Batch}) {
    const std::string got = attempt(mode, p);
    EXPECT_EQ(got, mode == Mode::Batch ? p + ": " + kLink : std::string(kLink)) << name_of(mode);
    EXPECT_EQ(listing(tmp_.path()), before) << name_of(mode);
  }
}

TEST_F(ReachTree, AParentSwappedForALinkAfterTheCheckChangesNothing) {
  // A second party renames T/a away and puts a link to T/home in its place
  // right after the path was resolved: the delete still acts on the decoy it
  // judged, in the folder it judged, and the profile stays.
  for (Mode mode : {Mode::Permanent, Mode::Trash, Mode::Batch}) {
    SCOPED_TRACE(name_of(mode));
    if (exists("a.old")) sfs::remove_all(at("a.old"));
    if (sfs::is_symlink(at("a"))) sfs::remove(at("a"));
    file("a/victim/decoy.txt", 4);
    const auto profile_before = listing(at("home/victim"));
    test::FaultyFs seam;
    seam.after_next_reach([&] {
      sfs::rename(at("a"), at("a.old"));
      sfs::create_directory_symlink(at("home"), at("a"));
    });
    const std::string got = attempt(mode, pfs::path_text(at("a/victim")));
    EXPECT_EQ(got, "");
    EXPECT_TRUE(sfs::is_symlink(at("a")));
    EXPECT_EQ(listing(at("home/victim")), profile_before);
    EXPECT_FALSE(exists("a.old/victim"));
    if (mode != Mode::Permanent) {
      EXPECT_TRUE(sfs::exists(trash_.path() / "Trash" / "files" / "victim" / "decoy.txt"));
      sfs::remove_all(trash_.path() / "Trash");
    }
  }
}

TEST_F(ReachTree, TheCommandsRefuseANulInAnyPath) {
  auto jobs = std::make_shared<DiskJobs>();
  cmd::Registry reg;
  register_commands(reg, jobs);
  const std::string v = pfs::path_text(at("home/victim"));
  auto run = [&](const std::string& name, const std::string& args) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    return reg.find(name)->run_call(cmd::Call{}, &parsed.value());
  };
  const std::string nul = rec::to_text(v + std::string(1, '\0') + "x");
  const auto before = listing(tmp_.path());
  auto single = run("delete_single_path", "{\"path\":" + nul + ",\"permanent\":true}");
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error(), kNul);
  auto batch = run("trash_multiple_paths", "{\"paths\":[" + nul + "]}");
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch.value(), "[0,0,[" + rec::to_text(v + std::string(1, '\0') + "x: " + kNul) + "]]");
  auto explore = run("start_directory_scan", "{\"path\":" + nul + ",\"limit\":10}");
  ASSERT_FALSE(explore.ok());
  EXPECT_TRUE(explore.error().starts_with("폴더를 찾을 수 없습니다: ")) << explore.error();
  auto dups = run("start_duplicate_scan", "{\"path\":" + nul + ",\"minMb\":0}");
  ASSERT_FALSE(dups.ok());
  EXPECT_TRUE(dups.error().starts_with("폴더를 찾을 수 없습니다: ")) << dups.error();
  EXPECT_EQ(listing(tmp_.path()), before);
}

}  // namespace
}  // namespace zov::cleaner
