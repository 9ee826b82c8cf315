#include "monitor/processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/json_write.hpp"
#include "platform/child_process.hpp"
#include "support/fake_tree.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;
using zov::test::FakeTree;

// The name is derived from the pid and the status keeps its default, so tests set only the values
// that sorting looks at.
ProcessInfo row(std::uint32_t pid, float cpu, std::uint64_t mem) {
  ProcessInfo r;
  r.pid = pid;
  r.name = "p" + std::to_string(pid);
  r.cpu_usage = cpu;
  r.memory_bytes = mem;
  return r;
}

std::vector<std::uint32_t> pids_of(const std::vector<ProcessInfo>& rows) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows) out.push_back(r.pid);
  return out;
}

// Only the exact word "cpu", in any ASCII letter case, selects CPU order. There is no trimming and
// no folding of full-width letters, and everything else, the empty string included, falls back to
// memory order.
TEST(ProcessSort, SortByRuleTable) {
  const struct {
    std::string sort_by;
    bool by_cpu;
  } cases[] = {{"cpu", true},     {"CPU", true},     {"Cpu", true},   {"cPu", true},  {"cpu ", false},
               {" cpu", false},   {"", false},       {"memory", false}, {"cpus", false}, {"ｃｐｕ", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sorts_by_cpu(c.sort_by), c.by_cpu) << "'" << c.sort_by << "'";
    // A table where the two orders differ.
    std::vector<ProcessInfo> rows = {row(1, 50.0f, 10), row(2, 1.0f, 500), row(3, 20.0f, 100)};
    sort_process_rows(rows, c.sort_by);
    // By CPU the order is 50, 20, 1 (pids 1, 3, 2); by memory it is 500, 100, 10 (pids 2, 3, 1).
    EXPECT_EQ(pids_of(rows), c.by_cpu ? std::vector<std::uint32_t>({1, 3, 2}) : std::vector<std::uint32_t>({2, 3, 1}))
        << "'" << c.sort_by << "'";
  }
}

// In CPU order pid 4 leads with 9, then pid 2 wins the tie at 5 with 300 bytes. Pids 1 and 3 are
// equal on both keys, so only a stable sort keeps them in table order. The memory half mirrors
// this with CPU as the second key.
TEST(ProcessSort, TiesBreakOnTheOtherKeyThenKeepTableOrder) {
  std::vector<ProcessInfo> rows = {row(1, 5.0f, 100), row(2, 5.0f, 300), row(3, 5.0f, 100), row(4, 9.0f, 100)};
  sort_process_rows(rows, "cpu");
  EXPECT_EQ(pids_of(rows), (std::vector<std::uint32_t>{4, 2, 1, 3}));

  rows = {row(1, 1.0f, 100), row(2, 3.0f, 100), row(3, 1.0f, 100), row(4, 0.0f, 900)};
  sort_process_rows(rows, "memory");
  EXPECT_EQ(pids_of(rows), (std::vector<std::uint32_t>{4, 2, 1, 3}));
}

TEST(ProcessSort, NaNUsageRanksBelowMeasuredValuesAndEqualToItself) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<ProcessInfo> rows = {row(1, nan, 100), row(2, 0.0f, 50), row(3, nan, 400), row(4, 7.0f, 10),
                                   row(5, nan, 100)};
  sort_process_rows(rows, "cpu");
  // Measured first (descending), then the NaN rows by memory, ties in table order.
  EXPECT_EQ(pids_of(rows), (std::vector<std::uint32_t>{4, 2, 3, 1, 5}));

  // Memory is equal everywhere, so CPU decides as the second key, and there too NaN ranks below a
  // measured 0.
  rows = {row(1, nan, 100), row(2, 3.0f, 100), row(3, nan, 100), row(4, 0.0f, 100)};
  sort_process_rows(rows, "memory");
  EXPECT_EQ(pids_of(rows), (std::vector<std::uint32_t>{2, 4, 1, 3}));

  // Many NaN rows mixed in: a comparator that is not a strict weak order
  // would scramble the measured rows (or read out of bounds).
  rows.clear();
  // Every third row is NaN and memory is the same for all, leaving CPU and table order to decide.
  // The pid equals the starting index, so it shows afterwards whether tied rows kept their order.
  for (std::uint32_t i = 0; i < 300; ++i) rows.push_back(row(i, i % 3 == 0 ? nan : static_cast<float>(i % 17), 1));
  sort_process_rows(rows, "cpu");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const float a = rows[i - 1].cpu_usage, b = rows[i].cpu_usage;
    if (std::isnan(a) && std::isnan(b)) {
      // Neighbouring NaN rows tie on both keys, so their pids must still ascend.
      EXPECT_LT(rows[i - 1].pid, rows[i].pid);
    }
    // A measured row may never follow a NaN row, which puts all the NaN rows at the end.
    if (!std::isnan(b)) {
      EXPECT_FALSE(std::isnan(a)) << i;
    }
    if (!std::isnan(a) && !std::isnan(b)) {
      EXPECT_GE(a, b) << i;
    }
  }
}

// Covers both limits, the values just past them and the largest 64-bit number, which a narrowing
// conversion before the clamp could turn into something small.
TEST(ProcessLimit, ClampedBetweenFiveAndFifty) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 5},   {1, 5},   {5, 5},   {25, 25},
                                                           {50, 50}, {51, 50}, {1000, 50}, {UINT64_MAX, 50}};
  for (auto [limit, n] : cases) EXPECT_EQ(clamp_process_limit(limit), n) << limit;
}

// A process can use several processors, so its raw usage may exceed 100: 350 over 4 processors is
// 87.5, while over 1 it is capped at 100. The name keeps its original case even though the
// protection check ignores case.
TEST(ProcessRows, MapDividesByCpuCountCapsAtHundredAndMarksProtected) {
  platform::ProcessEntry e;
  e.pid = 4242;
  e.name = "Explorer.EXE";
  e.cpu_usage = 350.0f;
  e.memory_bytes = 1234;
  ProcessInfo r = map_process_row(e, 4);
  EXPECT_FLOAT_EQ(r.cpu_usage, 87.5f);
  EXPECT_EQ(r.memory_bytes, 1234u);
  EXPECT_EQ(r.status, "Run");
  EXPECT_TRUE(r.is_protected);
  EXPECT_EQ(r.name, "Explorer.EXE");

  e.cpu_usage = 350.0f;
  EXPECT_FLOAT_EQ(map_process_row(e, 1).cpu_usage, 100.0f);
  EXPECT_FLOAT_EQ(map_process_row(e, 0).cpu_usage, 100.0f) << "a count of 0 counts as 1";
  // NaN must pass through the division and the cap as NaN. JSON has no such number, so it is
  // written as null.
  e.cpu_usage = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(json::dump_compact(rec::write(map_process_row(e, 2))["cpuUsage"]), "null");
}

TEST(ProcessRows, JsonKeysInOrder) {
  ProcessInfo r = row(77, 12.3f, 4096);
  r.name = "svchost.exe";
  r.is_protected = true;
  EXPECT_EQ(rec::to_text(r),
            R"({"pid":77,"name":"svchost.exe","cpuUsage":12.3,"memoryBytes":4096,"status":"Run","isProtected":true})");
}

// One table over a family of processes: what the rule protects by pid, by
// name and by who started whom. This program is pid 100 here.
TEST(ProcessProtection, NamesPidsSelfAndWhatThisProgramStarted) {
  constexpr std::uint32_t kSelf = 100;
  const struct {
    std::uint32_t pid;
    std::string name;
    std::uint32_t parent;
    bool expected;
  } cases[] = {
      {0, "anything", 0, true},
      {1, "systemd", 0, true},
      {4, "", 0, true},
      {5, "notepad.exe", 1, false},
      {1000, "Explorer.EXE", 1, true},
      {1001, "  svchost.exe\t", 1, true},
      {1002, "System Idle Process", 1, true},
      {1003, "MEMORY COMPRESSION", 1, true},
      {1004, "explorer.exe.bak", 1, false},
      {1005, "explorer", 1, false},
      {1006, "\u03a3YSTEM", 1, false},  // a Greek capital sigma is not an S
      // What a core process started is judged by its own name.
      {1010, "notepad.exe", 1000, false},
      // This program by its pid, whatever it is called, and its page's processes.
      {kSelf, "my-test-binary", 1, true},
      {101, "WebKitWebProcess", kSelf, true},
      {102, "WebKitNetworkProcess", kSelf, true},
      {140, "msedgewebview2.exe", kSelf, true},
      {150, "msedgewebview2.exe", 140, true},  // the web view's renderer, a grandchild
      // Another copy of this program, by either system's name, and what it started.
      {200, "zov-avoduz", 1, true},
      {201, "WebKitWebProcess", 200, true},
      {202, " ZOV-AVODUZ\t", 1, true},
      {300, "ZOV-AVODUZ.EXE", 1, true},
      {301, "msedgewebview2.exe", 300, true},
      {302, "zov-avoduz.sh", 1, false},
      {303, "zov-avoduz-old", 1, false},
      // Someone else's browser, a parent the table does not hold, a circle.
      {400, "bash", 1, false},
      {401, "WebKitWebProcess", 400, false},
      {500, "notepad.exe", 999, false},
      {600, "loop-a", 601, false},
      {601, "loop-b", 600, false},
      {700, "self-parented", 700, false},
  };
  std::vector<platform::ProcessEntry> table;
  for (const auto& c : cases) table.push_back(platform::ProcessEntry{c.pid, c.name, 0.0f, 0, c.parent});
  std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  const ProcessLookup lookup = [&](std::uint32_t pid) -> const platform::ProcessEntry* {
    for (const auto& e : table)
      if (e.pid == pid) return &e;
    return nullptr;
  };
  for (const auto& c : cases) {
    const platform::ProcessEntry e{c.pid, c.name, 0.0f, 0, c.parent};
    EXPECT_EQ(is_protected_process(e, kSelf, lookup), c.expected) << c.pid << " " << c.name;
    // Without the family, only what protects a process by itself.
    const bool by_itself = c.pid <= 4 || c.pid == kSelf || c.pid == 200 || c.pid == 202 || c.pid == 300 ||
                           (c.pid >= 1000 && c.pid <= 1003);
    EXPECT_EQ(is_protected_process(c.pid, c.name, kSelf), by_itself) << c.pid << " " << c.name;
  }
  // The list's rows look the family up in the same table.
  const std::uint32_t me = platform::current_pid();
  const std::vector<platform::ProcessEntry> live = {
      {me, "my-test-binary", 0.0f, 0, 1}, {me + 1, "WebKitWebProcess", 0.0f, 0, me}, {me + 2, "sleep", 0.0f, 0, me + 1},
      {me + 3, "sleep", 0.0f, 0, 1}};
  std::vector<bool> marked;
  for (const auto& r : collect_process_rows(live, 1)) marked.push_back(r.is_protected);
  EXPECT_EQ(marked, (std::vector<bool>{true, true, true, false}));
}

TEST(TopProcesses, LiveTableIsCutAtFifty) {
  auto shared = new_shared_system_info();
  std::vector<platform::ChildProcess> children;
  // 55 children guarantee more than 50 rows on any machine, so the first size below can only come
  // from the upper limit. The vector holds their handles until both lists are taken.
  for (int i = 0; i < 55; ++i) {
    auto c = platform::ChildProcess::start("/bin/sleep", {"30"});
    ASSERT_TRUE(c.ok()) << c.error();
    children.push_back(std::move(c.value()));
  }
  EXPECT_EQ(top_processes(*shared, "memory", 1000).size(), 50u);
  EXPECT_EQ(top_processes(*shared, "cpu", 0).size(), 5u);
}

// A process no child of this test's: the shell that starts it ends at once,
// and the system adopts it. Killed when the test ends.
class Orphan {
 public:
  Orphan(const FakeTree& t, const std::string& program, const std::vector<std::string>& args) {
    const fs::path pid_file = t.path("orphan-" + std::to_string(++count_) + ".pid");
    std::string line = "\"$1\"";
    for (const auto& a : args) line += " '" + a + "'";
    line += " </dev/null >/dev/null 2>&1 & echo $! >\"$2\"";
    auto sh = platform::ChildProcess::start("/bin/sh", {"-c", line, "sh", program, pid_file.string()});
    EXPECT_TRUE(sh.ok()) << sh.error();
    if (!sh.ok()) return;
    EXPECT_TRUE(sh.value().wait_for(std::chrono::seconds(60)).has_value());
    std::ifstream in(pid_file);
    in >> pid_;
    EXPECT_NE(pid_, 0u) << "no pid from the shell";
    // The shell forks, then the copy runs the program: wait for that.
    std::error_code ec;
    const fs::path want = fs::canonical(program, ec);
    const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
    for (int i = 0; i < 6000 && pid_ != 0 && fs::read_symlink(exe, ec) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Orphan() {
    if (pid_ == 0 || !platform::process_exists(pid_)) return;
    auto k = platform::ChildProcess::start("/bin/kill", {"-KILL", std::to_string(pid_)});
    if (k.ok()) k.value().wait_for(std::chrono::seconds(60));
  }
  Orphan(const Orphan&) = delete;
  Orphan& operator=(const Orphan&) = delete;
  std::uint32_t pid() const { return pid_; }

 private:
  static inline int count_ = 0;
  std::uint32_t pid_ = 0;
};

// Whether a process has gone, waiting (boundedly) for the system to reap it.
bool ends(std::uint32_t pid) {
  for (int i = 0; i < 6000; ++i) {
    if (!platform::process_exists(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The kill, on processes this test starts.
class KillProcess : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so no process table carries over from one test
  // to the next.
  std::shared_ptr<SharedSystemInfo> shared = new_shared_system_info();
  FakeTree t;

  // /bin/sleep under another file name (a copy or a link).
  std::string sleeper(const std::string& file_name, bool as_symlink) {
    t.remove(file_name);
    fs::path exe = t.path(file_name);
    fs::create_directories(exe.parent_path());
    if (as_symlink) fs::create_symlink("/bin/sleep", exe);
    else fs::copy_file("/bin/sleep", exe);
    return exe.string();
  }
};

TEST_F(KillProcess, CorePidsAreRefusedBeforeAnything) {
  for (std::uint32_t pid = 0; pid <= 4; ++pid) {
    auto r = kill_process_by_pid(*shared, pid);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "시스템 핵심 프로세스는 종료할 수 없습니다.");
  }
  EXPECT_TRUE(shared->info.processes().empty()) << "the handle was not touched";
}

TEST_F(KillProcess, AnEndedPidIsNotFound) {
  auto child = platform::ChildProcess::start("/bin/true", {});
  ASSERT_TRUE(child.ok());
  const std::uint32_t pid = child.value().pid();
  // Waiting reaps the child, which removes its pid from /proc before the kill looks it up.
  ASSERT_TRUE(child.value().wait_for(std::chrono::seconds(30)).has_value());
  auto r = kill_process_by_pid(*shared, pid);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "PID " + std::to_string(pid) + " 프로세스를 찾을 수 없습니다.");
}

TEST_F(KillProcess, ProtectedNamesAreRefusedAndTheProcessLives) {
  // Not this test's children: the names alone protect them.
  const struct {
    std::string file_name;
    bool symlink;
  } cases[] = {{"Explorer.EXE", false}, {"Explorer.EXE", true}, {" svchost.exe", false},
               {"DWM.exe", true},       {"zov-avoduz", false},  {"ZOV-AVODUZ.EXE", true}};
  for (const auto& c : cases) {
    Orphan orphan(t, sleeper(c.file_name, c.symlink), {"30"});
    ASSERT_NE(orphan.pid(), 0u);
    auto r = kill_process_by_pid(*shared, orphan.pid());
    ASSERT_FALSE(r.ok()) << c.file_name;
    EXPECT_EQ(r.error(), "'" + c.file_name + "'는 보호된 Windows 핵심 프로세스입니다.");
    EXPECT_TRUE(platform::process_exists(orphan.pid())) << c.file_name << " still runs";
  }
}

TEST_F(KillProcess, ThisProgramItselfIsProtected) {
  auto r = kill_process_by_pid(*shared, platform::current_pid());
  ASSERT_FALSE(r.ok());
  // Only the fixed part of the sentence is compared, because the name in front is that of the test
  // binary.
  EXPECT_NE(r.error().find("보호된 Windows 핵심 프로세스입니다."), std::string::npos);
}

TEST_F(KillProcess, WhatThisProgramOrAnotherCopyStartedIsRefusedAndLives) {
  // A child, a grandchild (through a shell that waits for it), and the child
  // of another copy of this program that this test did not start.
  auto child = platform::ChildProcess::start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok()) << child.error();
  const fs::path grandchild_pid = t.path("grandchild.pid");
  auto shell = platform::ChildProcess::start(
      "/bin/sh", {"-c", "/bin/sleep 30 </dev/null >/dev/null 2>&1 & echo $! >\"$1\"; wait", "sh",
                  grandchild_pid.string()});
  ASSERT_TRUE(shell.ok()) << shell.error();
  const std::string copy_exe = t.path("copy/zov-avoduz").string();
  fs::create_directories(t.path("copy"));
  fs::copy_file("/bin/sh", copy_exe);
  const fs::path copy_child_pid = t.path("copy-child.pid");
  Orphan other_copy(t, copy_exe, {"-c", "/bin/sleep 30 & echo $! >" + copy_child_pid.string() + "; wait"});
  ASSERT_NE(other_copy.pid(), 0u);

  auto read_pid = [](const fs::path& file) {
    std::uint32_t pid = 0;
    for (int i = 0; i < 6000 && pid == 0; ++i) {
      std::ifstream in(file);
      in >> pid;
      if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  };
  const std::uint32_t grandchild = read_pid(grandchild_pid);
  const std::uint32_t copy_child = read_pid(copy_child_pid);
  ASSERT_NE(grandchild, 0u);
  ASSERT_NE(copy_child, 0u);

  for (std::uint32_t pid : {child.value().pid(), shell.value().pid(), grandchild, copy_child}) {
    auto r = kill_process_by_pid(*shared, pid);
    ASSERT_FALSE(r.ok()) << pid;
    EXPECT_NE(r.error().find("는 보호된 Windows 핵심 프로세스입니다."), std::string::npos) << r.error();
    EXPECT_TRUE(platform::process_exists(pid)) << pid << " still runs";
  }
  // The list marks them the same way.
  {
    std::lock_guard lock(shared->mu);
    shared->info.refresh_processes();
  }
  std::size_t marked = 0;
  for (const auto& row : collect_process_rows(shared->info.processes(), 1))
    if (row.pid == child.value().pid() || row.pid == grandchild || row.pid == copy_child ||
        row.pid == shell.value().pid()) {
      EXPECT_TRUE(row.is_protected) << row.pid << " " << row.name;
      ++marked;
    }
  EXPECT_EQ(marked, 4u);
  auto k = platform::ChildProcess::start("/bin/kill", {"-KILL", std::to_string(grandchild), std::to_string(copy_child)});
  if (k.ok()) k.value().wait_for(std::chrono::seconds(60));
}

TEST_F(KillProcess, AStrangersProcessIsKilledAndReallyEnds) {
  Orphan stranger(t, "/bin/sleep", {"30"});
  const std::uint32_t pid = stranger.pid();
  ASSERT_NE(pid, 0u);
  auto r = kill_process_by_pid(*shared, pid);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "sleep (PID " + std::to_string(pid) + ") 종료 요청을 완료했습니다.");
  EXPECT_TRUE(ends(pid));
  // The handle stays usable after the kill.
  auto again = kill_process_by_pid(*shared, pid);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "PID " + std::to_string(pid) + " 프로세스를 찾을 수 없습니다.");
}

}  // namespace
}  // namespace zov::monitor

namespace zov::monitor {
namespace {

// Maps outcomes to sentences without a real process, so results that are hard to provoke are
// covered too. A process that was signalled but still runs counts as success. Denied and Failed
// share one sentence, and Gone names only the pid.
TEST(KillAnswers, EachOutcomeHasItsSentence) {
  using platform::KillOutcome;
  const struct {
    KillOutcome outcome;
    bool ok;
    std::string text;
  } cases[] = {
      {KillOutcome::Ended, true, "sleep (PID 77) 종료 요청을 완료했습니다."},
      {KillOutcome::SignalledRunning, true, "sleep (PID 77) 종료 요청을 완료했습니다."},
      {KillOutcome::Gone, false, "PID 77 프로세스를 찾을 수 없습니다."},
      {KillOutcome::Denied, false, "sleep (PID 77) 종료 실패 — 관리자 권한이 필요할 수 있습니다."},
      {KillOutcome::Failed, false, "sleep (PID 77) 종료 실패 — 관리자 권한이 필요할 수 있습니다."},
  };
  for (const auto& c : cases) {
    auto r = kill_outcome_answer(c.outcome, "sleep", 77);
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.text);
  }
}

// Whether /proc shows `pid` as a zombie; waits (boundedly) for it to become one.
bool becomes_zombie(std::uint32_t pid) {
  // Up to 1000 tries with 10 ms between them, so it gives up after about ten seconds.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state letter follows the closing bracket of the process name and a space. The name may
    // itself contain brackets, so the search runs from the end; the size check covers an empty or
    // cut-off read.
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(KillProcess, AZombieIsNotFoundAndStaysForItsParent) {
  auto child = platform::ChildProcess::start("/bin/true", {});
  ASSERT_TRUE(child.ok());
  const std::uint32_t pid = child.value().pid();
  // The child has ended but is deliberately not waited for, so its pid is still listed when the
  // kill is requested.
  ASSERT_TRUE(becomes_zombie(pid));
  auto r = kill_process_by_pid(*shared, pid);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "PID " + std::to_string(pid) + " 프로세스를 찾을 수 없습니다.");
  // The parent can still collect exit code 0, which shows that the kill did not reap the child on
  // its behalf.
  auto exit = child.value().wait_for(std::chrono::milliseconds(0));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exit_code, 0);
}

TEST_F(KillProcess, APidThatEndedAfterTheRefreshIsGone) {
  auto child = platform::ChildProcess::start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok());
  const std::uint32_t pid = child.value().pid();
  // This test works on shared->info directly, so it takes the handle's mutex itself.
  std::lock_guard lock(shared->mu);
  // The refresh has to come first: it records the process while it is alive, so the later kill
  // starts from an entry that has gone stale.
  ASSERT_TRUE(shared->info.refresh_process(pid));
  child.value().kill();
  ASSERT_TRUE(child.value().wait_for(std::chrono::seconds(30)).has_value());
  EXPECT_EQ(shared->info.kill_process(pid, kKillWait), platform::KillOutcome::Gone);
}

}  // namespace
}  // namespace zov::monitor
