// Depth and links never blow up: a chain of 20,000 folders is measured,
// sized for the trash, cleaned and deleted for good in a child process held
// to 256 open files (and, outside the sanitizer build, whose shadow memory
// alone exceeds it, 1 GB of address space); a folder holding a link to "/"
// is sized and moved at once. Linux.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/engine_fixture.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kDepth = 20'000;
constexpr std::uint64_t kFiles = static_cast<std::uint64_t>((kDepth + 99) / 100);

// root/d/d/.../d, a 1-byte file "f" in every hundredth folder; made
// through descriptors since the path is far beyond PATH_MAX.
bool make_chain(const sfs::path& root) {
  sfs::create_directories(root);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  for (int i = 0; i < kDepth; ++i) {
    if (i % 100 == 0) {
      const int f = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
      if (f < 0 || ::write(f, "x", 1) != 1) return false;
      ::close(f);
    }
    if (::mkdirat(fd, "d", 0755) != 0) return false;
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    if (next < 0) return false;
    fd = next;
  }
  ::close(fd);
  return true;
}

// Runs `body` in a child under the limits; its exit code (0: every check
// held), or -1 when it did not end within a bound that only catches a hang.
int in_limited_child(const std::function<int()>& body, long* max_rss_kb) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit files{256, 256};
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (!kSanitized) {
      rlimit as{1L << 30, 1L << 30};
      ::setrlimit(RLIMIT_AS, &as);
    }
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
      rc = 98;
    }
    ::_exit(rc);
  }
  int status = 0;
  rusage usage{};
  for (int i = 0; i < 6000; ++i) {  // 10 minutes
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      *max_rss_kb = usage.ru_maxrss;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A memory file system where there is a roomy one: the test is about the
// walk, not about how fast this machine's disk takes 60,000 folders.
std::optional<test::ScopedEnv> on_memory_disk() {
  std::error_code ec;
  const auto room = sfs::space("/dev/shm", ec);
  if (ec || room.available < (1ULL << 30)) return std::nullopt;
  return std::optional<test::ScopedEnv>(std::in_place, "TMPDIR", "/dev/shm");
}

TEST(DeepTree, AChainOf20000FoldersIsMeasuredCleanedAndDeletedUnderTightLimits) {
  const auto tmpdir = on_memory_disk();
  test::TempDir dir;
  ASSERT_TRUE(make_chain(dir / "clean" / "cache"));
  ASSERT_TRUE(make_chain(dir / "gone"));
  ASSERT_TRUE(make_chain(dir / "sized"));
  const sfs::path base = dir.path();
  long rss = 0;
  const int rc = in_limited_child(
      [&]() -> int {
        Job run;
        const RuleDef rule = rule_on(base / "clean", "clear_dir");
        const CleanRule scanned = run.evaluate(rule);
        if (scanned.reclaimable_bytes != kFiles) return 1;
        if (path_size_recursive(base / "sized") != kFiles) return 2;
        const CleanOutcome o = run.execute(rule);
        if (o.freed_bytes != kFiles || o.skipped_locked != 0 || o.deleted_items != kFiles + kDepth + 1) return 3;
        if (!sfs::is_empty(base / "clean")) return 4;
        auto r = delete_path_permanently(base / "gone");
        if (!r || r.value() != kFiles) return 5;
        if (sfs::exists(base / "gone")) return 6;
        return 0;
      },
      &rss);
  EXPECT_EQ(rc, 0) << "1 scan, 2 trash size, 3 clean figures, 4 clean left, 5 delete, 6 delete left";
  // The whole run stays small: memory that grew with the square of the depth
  // needed gigabytes here.
  EXPECT_LT(rss, 512L * 1024) << "peak resident kB";
}

TEST(DeepTree, AFolderHoldingALinkToTheRootIsSizedAndTrashedAtOnce) {
  test::TempDir dir;
  test::TempDir trash;
  test::ScopedEnv xdg("XDG_DATA_HOME", trash.path().string());
  make_file(dir / "box" / "note.txt", 10);
  sfs::create_directory_symlink("/", dir / "box" / "everything");
  std::promise<Result<std::uint64_t>> answer;
  auto got = answer.get_future();
  std::thread([&answer, p = (dir / "box").string()] { answer.set_value(delete_path(p, false)); }).detach();
  // The wait only bounds a hang (a walk of the whole file system).
  ASSERT_EQ(got.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto r = got.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), 10u);
  EXPECT_TRUE(sfs::is_symlink(trash.path() / "Trash" / "files" / "box" / "everything"));
}

}  // namespace
}  // namespace zov::cleaner
