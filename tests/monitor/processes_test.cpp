/*
 * Checks how process rows are built, sorted, limited and protected, and how a kill request is
 * answered. The sorting and mapping tests use hand-made rows, so their expected orders can be
 * worked out exactly. The live tests start children of their own and act on those through a shared
 * system handle. Whether a child has been waited for matters throughout: an ended child keeps its
 * /proc entry as a zombie until its parent reaps it.
 */
#include "monitor/processes.hpp"

#include <gtest/gtest.h>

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

// Pids 0 and 4 and the program's own pid are protected under any name. Other pids are judged by
// the whole name, trimmed and compared without regard to ASCII case, so "explorer" and
// "explorer.exe.bak" do not match.
TEST(ProcessProtection, NamesPidsAndSelf) {
  const struct {
    std::uint32_t pid;
    std::string name;
    bool expected;
  } cases[] = {
      {0, "anything", true},
      {4, "", true},
      {5, "notepad.exe", false},
      {1000, "Explorer.EXE", true},
      {1000, "  svchost.exe\t", true},
      {1000, "System Idle Process", true},
      {1000, "MEMORY COMPRESSION", true},
      {1000, "ZOV-AVODUZ.EXE", true},
      {1000, "explorer.exe.bak", false},
      {1000, "explorer", false},
      {1000, "ΣYSTEM", false},  // a Greek capital sigma is not an S
      {platform::current_pid(), "my-test-binary", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_protected_process(c.pid, c.name), c.expected) << c.pid << " " << c.name;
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

// The kill, on this test's own children.
class KillProcess : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so no process table carries over from one test
  // to the next.
  std::shared_ptr<SharedSystemInfo> shared = new_shared_system_info();
  FakeTree t;

  // Runs sleep under another file name, either as a real copy or through a link. With the link the
  // image is still /bin/sleep, so a refusal there shows that the launched name counts.
  platform::ChildProcess start_as(const std::string& file_name, bool as_symlink) {
    fs::path exe = t.path(file_name);
    if (as_symlink) fs::create_symlink("/bin/sleep", exe);
    else fs::copy_file("/bin/sleep", exe);
    auto c = platform::ChildProcess::start(exe.string(), {"30"});
    // An ASSERT cannot be used here, as it returns without a value and this function returns one.
    EXPECT_TRUE(c.ok()) << c.error();
    return std::move(c.value());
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
  const struct {
    std::string file_name;
    bool symlink;
  } cases[] = {{"Explorer.EXE", false}, {"Explorer.EXE", true}, {" svchost.exe", false}, {"DWM.exe", true}};
  for (const auto& c : cases) {
    // Two cases share the name "Explorer.EXE", and neither the copy nor the link can be created
    // over an existing file.
    t.remove(c.file_name);
    auto child = start_as(c.file_name, c.symlink);
    auto r = kill_process_by_pid(*shared, child.pid());
    ASSERT_FALSE(r.ok()) << c.file_name;
    // The message quotes the name as it was launched: " svchost.exe" keeps its leading space
    // although the check trims it.
    EXPECT_EQ(r.error(), "'" + c.file_name + "'는 보호된 Windows 핵심 프로세스입니다.");
    // An empty result means that the wait timed out, so the child had not ended.
    EXPECT_FALSE(child.wait_for(std::chrono::milliseconds(100)).has_value()) << c.file_name << " still runs";
  }
}

TEST_F(KillProcess, ThisProgramItselfIsProtected) {
  auto r = kill_process_by_pid(*shared, platform::current_pid());
  ASSERT_FALSE(r.ok());
  // Only the fixed part of the sentence is compared, because the name in front is that of the test
  // binary.
  EXPECT_NE(r.error().find("보호된 Windows 핵심 프로세스입니다."), std::string::npos);
}

TEST_F(KillProcess, AnOrdinaryChildIsKilledAndReallyEnds) {
  auto child = platform::ChildProcess::start("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok());
  const std::uint32_t pid = child.value().pid();
  auto r = kill_process_by_pid(*shared, pid);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "sleep (PID " + std::to_string(pid) + ") 종료 요청을 완료했습니다.");
  // Ended already when the kill answered: the reap does not have to wait.
  auto exit = child.value().wait_for(std::chrono::milliseconds(0));
  ASSERT_TRUE(exit.has_value());
  // Signal 9 is SIGKILL, which a process cannot catch or ignore.
  EXPECT_EQ(exit->signal, 9);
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
