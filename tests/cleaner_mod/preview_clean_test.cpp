// The preview shows what the clean deletes: a folder its owner may not read
// is skipped by the dry run and by the clean alike, and the clean never
// changes permissions to get into it. Run for real as an unprivileged user
// (root reads everything): a child process drops to nobody. Linux.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "cleaner_mod/disk_jobs.hpp"
#include "cleaner_mod/engine_fixture.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

constexpr uid_t kNobody = 65534;

int in_child_as_nobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 97;
    if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
      try {
        rc = body();
      } catch (...) {
        rc = 98;
      }
    }
    ::_exit(rc);
  }
  int status = 0;
  for (int i = 0; i < 3000; ++i) {  // 5 minutes: only a hang bound
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

void own_by_nobody(const sfs::path& root) {
  ::chown(root.c_str(), kNobody, kNobody);
  for (const auto& e : sfs::recursive_directory_iterator(root)) ::lchown(e.path().c_str(), kNobody, kNobody);
}

TEST(PreviewEqualsClean, AnUnreadableFolderIsSkippedByTheDryRunAndTheClean) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the fixture for another user";
  test::TempDir dir;
  const sfs::path rule = dir / "cache";
  make_file(rule / "a.txt", 17);
  make_file(rule / "open" / "b.bin", 100);
  make_file(rule / "locked" / "hidden.bin", 1000);
  own_by_nobody(rule);
  sfs::permissions(rule / "locked", sfs::perms::none);
  sfs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg" / "rules.toml")
      << "[[rules]]\nid = \"t\"\nname = \"t\"\ncategory = \"c\"\npath = \"" << rule.string()
      << "\"\naction = \"clear_dir\"\nsafety = \"safe\"\ndescription = \"d\"\n";

  const int rc = in_child_as_nobody([&]() -> int {
    sfs::current_path(dir / "cfg");
    auto jobs = std::make_shared<DiskJobs>();
    auto run_clean = [&](bool dry) -> std::optional<CleanResult> {
      if (!start_clean_execution(jobs, {"t"}, dry)) return std::nullopt;
      if (!wait_idle(jobs->clean_job)) return std::nullopt;
      return jobs->clean_result.get();
    };
    const auto preview = run_clean(true);
    if (!preview || preview->outcomes.size() != 1) return 1;
    const CleanOutcome& p = preview->outcomes[0];
    if (p.freed_bytes != 117) return 2;
    if (p.skipped_locked != 1 || p.errors.size() != 1) return 3;
    const auto done = run_clean(false);
    if (!done || done->outcomes.size() != 1) return 4;
    const CleanOutcome& c = done->outcomes[0];
    if (c.freed_bytes != p.freed_bytes) return 5;
    if (c.skipped_locked != 1 || c.errors != p.errors) return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "1 no preview, 2 preview bytes, 3 preview skips, 4 no clean, 5 clean bytes, 6 clean skips";
  // The folder was not opened up and what it holds is still there.
  EXPECT_EQ(sfs::status(rule / "locked").permissions() & sfs::perms::all, sfs::perms::none);
  EXPECT_TRUE(sfs::exists(rule / "locked" / "hidden.bin"));
  EXPECT_FALSE(sfs::exists(rule / "open"));
  sfs::permissions(rule / "locked", sfs::perms::owner_all);
}

}  // namespace
}  // namespace zov::cleaner
