/*
 * Checks the memory test controller from the clamping of a request to the final status record,
 * with worker threads writing to really committed memory. The run tests replace parts of the
 * system facilities: a counting allocator, a stated amount of available memory and a sleep that
 * returns at once. Checkpoint hooks, a replaced thread starter and a callback in commit let a test
 * hold, stop or break a run at a chosen moment, after which it reads the status. The allocator,
 * gates and flags live on the test's stack, so a run must be over before its test returns.
 */
#include "memtest_mod/control.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/sysinfo.hpp"
#include "platform/thread_priority.hpp"

namespace zov::memtest {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
// The limit is three quarters of this, 12288 MB, so the sizes asked for in the run tests are not
// cut.
constexpr std::uint64_t kPlenty = 16384 * kMiB;

// The system's allocator, counting what is live; it can refuse one call and
// notes whether the calling (controller) thread runs below normal.
class CountingAllocator final : public platform::RegionAllocator {
 public:
  // The call is numbered before it can be refused, so commits counts attempts while live counts
  // only the blocks handed out.
  Result<platform::CommittedBlock> commit(std::size_t bytes, const std::atomic<bool>& cancel) override {
    const int n = ++commits;
    caller_below_normal = platform::current_thread_below_normal();
    if (n == refuse_call) return fail("refused");
    // Runs before the real commit, so a stop pressed in the callback is already set when the pages
    // are touched.
    if (on_commit) on_commit(n);
    auto r = platform::system_region_allocator().commit(bytes, cancel);
    if (r) ++live;
    return r;
  }
  void release(platform::CommittedBlock b) override {
    // A null block was never counted as live, so it must not lower the count.
    if (b.base == nullptr) return;
    --live;
    platform::system_region_allocator().release(b);
  }
  std::atomic<int> commits{0};
  std::atomic<int> live{0};
  // Written by the thread that calls commit and read by the test thread, hence atomic.
  std::atomic<bool> caller_below_normal{false};
  // Counts from 1, so the default 0 refuses nothing.
  int refuse_call = 0;
  std::function<void(int call)> on_commit;
};

// The facilities keep a plain pointer to the allocator, so it must outlive the run. With the empty
// sleep, holds take no time.
MemTestFacilities facilities(CountingAllocator& a, std::uint64_t available = kPlenty) {
  MemTestFacilities f = system_memtest_facilities();
  f.allocator = &a;
  f.available_bytes = [available] { return available; };
  f.hooks.sleep = [](std::chrono::milliseconds) {};
  return f;
}

// An empty pattern list asks for all six patterns.
MemTestConfig config(std::uint64_t mb, std::uint64_t threads, std::uint32_t passes,
                     std::vector<std::string> patterns = {}) {
  return MemTestConfig{mb, threads, passes, std::move(patterns)};
}

// Waits for the run to write its final state (a bound against a hang only).
void wait_until_done(const MemTestControl& c) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (c.busy->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // ASSERT leaves only this helper; the calling test goes on to its own checks.
  ASSERT_FALSE(c.busy->load()) << "the run did not end";
}

std::uint64_t resident_bytes() {
  platform::SystemInfo info;
  info.refresh_processes();
  const auto* self = info.process(platform::current_pid());
  // 0 stands for a process that was not found in the list.
  return self ? self->memory_bytes : 0;
}

// Parks one worker at its first checkpoint until the test lets it go.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false;
  bool open = false;
  // Reports the arrival and blocks the calling worker. Both waits test a flag under the mutex, so
  // a notification sent before the other side waits is not lost.
  void arrive() {
    std::unique_lock lock(mu);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_reached() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return reached; });
  }
  // open is not set back, so a gate holds only once and later arrivals pass straight through.
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(MemTestClamps, LimitAndClampTable) {
  // Asking for 1000 MB with 86 MiB available gives 64, as 86 * 3 / 4 = 64.5 is cut down; 10 MB is
  // raised to the minimum of 64. Threads are held to 1..32 and passes to 1..50, so 0 becomes 1 in
  // both, and 100 and 99 become 32 and 50. The rows at exactly 32, 50 and 6144 pin the upper ends
  // as allowed.
  const struct {
    std::uint64_t available_mb;
    MemTestConfig asked;
    std::uint64_t size, threads;
    std::uint32_t passes;
  } cases[] = {
      {86, config(1000, 4, 2), 64, 4, 2},     {8192, config(10, 1, 1), 64, 1, 1},
      {8192, config(100000, 1, 1), 6144, 1, 1}, {8192, config(256, 0, 0), 256, 1, 1},
      {8192, config(256, 100, 99), 256, 32, 50}, {8192, config(256, 32, 50), 256, 32, 50},
      {8192, config(6144, 7, 3), 6144, 7, 3},
  };
  for (const auto& c : cases) {
    // The extra 12345 bytes are less than one MiB and must not change the limit.
    auto run = clamp_memtest_config(c.asked, c.available_mb * kMiB + 12345);
    ASSERT_TRUE(run.ok()) << c.available_mb;
    EXPECT_EQ(run->size_mb, c.size) << c.available_mb << " " << c.asked.alloc_mb;
    EXPECT_EQ(run->threads, c.threads);
    EXPECT_EQ(run->passes, c.passes);
  }
  EXPECT_EQ(memtest_limit_mb(80 * kMiB), 60u);
  EXPECT_EQ(memtest_limit_mb(86 * kMiB), 64u);
  // One byte short of 86 MiB. The reading is cut to whole MiB first, so 85 * 3 / 4 gives 63, below
  // the minimum; taking three quarters of the bytes first would still give 64 and let the run
  // start.
  auto refused = clamp_memtest_config(config(64, 1, 1), 85 * kMiB + kMiB - 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "가용 RAM이 너무 적어 테스트를 시작할 수 없습니다 (최소 64 MB 필요).");
  // Clamping leaves pattern names as they are, even unknown ones; the command's argument parser is
  // what refuses those.
  EXPECT_EQ(clamp_memtest_config(config(64, 1, 1, {"foo", "solid"}), kPlenty)->patterns,
            (std::vector<std::string>{"foo", "solid"}));
  EXPECT_EQ(clamp_memtest_config(config(64, 1, 1), kPlenty)->patterns.size(), 6u);
}

TEST(MemTestClamps, RegionSizes) {
  EXPECT_EQ(region_bytes_for(4096, 4), 1073741824u);
  EXPECT_EQ(region_bytes_for(64, 32), 2 * kMiB);
  EXPECT_EQ(region_bytes_for(100, 3), 34952528u);  // 104857600 / 3, cut to whole words
  // An even split would be 256 KiB, but a region is not made smaller than 1 MiB.
  EXPECT_EQ(region_bytes_for(1, 4), kMiB);
}

TEST(MemTestRun, AFullRunCompletesWithEveryStepCounted) {
  CountingAllocator a;
  std::atomic<int> workers_below_normal{0};
  auto f = facilities(a);
  // The end of this one write phase comes once per worker in a single pass, so the counter must
  // reach the number of workers, 2.
  f.hooks.at_checkpoint = [&](const Checkpoint& c) {
    if (c.phase_end && c.label == "Solid 0x00" && c.kind == PhaseKind::Write && platform::current_thread_below_normal())
      ++workers_below_normal;
  };
  auto c = new_memtest_control(std::move(f));
  auto started = begin_memory_test(*c, config(64, 2, 1));
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started->state, "running");
  wait_until_done(*c);

  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "completed");
  EXPECT_EQ(s.allocated_mb, 64u);
  EXPECT_EQ(s.threads, 2u);
  EXPECT_EQ(s.current_pass, 1u);
  EXPECT_EQ(s.total_passes, 1u);
  EXPECT_EQ(s.current_pattern, "Random Stride (캐시 우회+보존 검증)");
  EXPECT_DOUBLE_EQ(s.progress_percent, 100.0);
  // Each step counts the region size as often as it was verified. The six patterns add up to 18
  // times: checkerboard and walking_bit 2 each, solid and block_move 4 each, the other two 6
  // together. 18 * 64 MiB is 1152 MiB, the 1.1 GB of the message.
  EXPECT_EQ(s.verified_bytes, 18ull * 64 * kMiB);
  EXPECT_EQ(s.error_count, 0u);
  EXPECT_GT(s.throughput_mb_s, 0.0);
  EXPECT_EQ(s.message.rfind("테스트 통과 — 오류 0건 (총 1.1 GB 검증 · 64 MB · 1 패스 · ", 0), 0u) << s.message;
  // One region per worker.
  EXPECT_EQ(a.commits.load(), 2);
  EXPECT_EQ(a.live.load(), 0);
  EXPECT_TRUE(a.caller_below_normal.load());
  EXPECT_EQ(workers_below_normal.load(), 2);
}

TEST(MemTestRun, BeforeTheFirstStepTheStatusShowsTheStart) {
  CountingAllocator a;
  auto f = facilities(a);
  std::function<void()> controller;
  // The first thread asked for is the controller. Its body is kept, and an empty thread is
  // returned in its place so the caller still gets a valid one; later requests are the workers and
  // start normally.
  f.start_thread = [&](std::function<void()> body) -> Result<std::thread> {
    if (!controller) {
      controller = std::move(body);  // held: the run has not begun
      return std::thread([] {});
    }
    return std::thread(std::move(body));
  };
  auto c = new_memtest_control(std::move(f));
  auto started = begin_memory_test(*c, config(64, 2, 1, {"checkerboard"}));
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(rec::to_text(started.value()),
            R"({"state":"running","allocatedMb":64,"threads":2,"currentPass":1,"totalPasses":1,)"
            R"("currentPattern":"초기화 중","progressPercent":0.0,"elapsedSeconds":0.0,"throughputMbS":0.0,)"
            R"("verifiedBytes":0,"errorCount":0,"errors":[],"message":"64 MB 할당, 2 스레드, 1 패스 시작"})");
  // The start claims the control itself, before the controller has done anything.
  EXPECT_TRUE(c->busy->load());
  // Runs the whole test on this thread, so it is over when the call returns and no waiting is
  // needed.
  controller();
  EXPECT_FALSE(c->busy->load());
  EXPECT_EQ(get_memory_test_status(*c).state, "completed");
  EXPECT_EQ(get_memory_test_status(*c).verified_bytes, 2ull * 64 * kMiB);
}

// The controller may run (even to its end) before the start answers: the
// answer is still the start's own record, never a later reading.
TEST(MemTestRun, TheStartAnswersItsOwnRecordWhenTheRunIsAlreadyOver) {
  CountingAllocator a;
  auto f = facilities(a);
  bool controller_ran = false;
  // Only the first request, the controller, runs inline. The workers still need real threads.
  f.start_thread = [&](std::function<void()> body) -> Result<std::thread> {
    if (!controller_ran) {
      controller_ran = true;
      body();  // the whole run, before the start returns
      return std::thread([] {});
    }
    return std::thread(std::move(body));
  };
  auto c = new_memtest_control(std::move(f));
  auto started = begin_memory_test(*c, config(64, 1, 1, {"checkerboard"}));
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(get_memory_test_status(*c).state, "completed");
  EXPECT_EQ(started.value().state, "running");
  EXPECT_EQ(started.value().message, "64 MB 할당, 1 스레드, 1 패스 시작");
}

TEST(MemTestRun, ASecondStartWhileRunningIsRefusedAndTheRunContinues) {
  CountingAllocator a;
  Gate gate;
  std::atomic<bool> first{true};
  auto f = facilities(a);
  f.hooks.at_checkpoint = [&](const Checkpoint&) {
    // exchange lets just the first checkpoint park; the third start below uses the same hook and
    // runs through.
    if (first.exchange(false)) gate.arrive();
  };
  auto c = new_memtest_control(std::move(f));
  ASSERT_TRUE(begin_memory_test(*c, config(64, 1, 1, {"walking_bit"})).ok());
  gate.wait_reached();
  auto second = begin_memory_test(*c, config(128, 4, 2));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "이미 메모리 테스트가 실행 중입니다.");
  EXPECT_EQ(get_memory_test_status(*c).state, "running");
  // Still 64 and not 128: the refused start must not write its own numbers into the status.
  EXPECT_EQ(get_memory_test_status(*c).allocated_mb, 64u);
  gate.release();
  wait_until_done(*c);
  EXPECT_EQ(get_memory_test_status(*c).state, "completed");
  auto third = begin_memory_test(*c, config(64, 1, 1, {"walking_bit"}));
  EXPECT_TRUE(third.ok());
  // The last run also has to end here, because it uses the allocator and the hook's captures on
  // this stack.
  wait_until_done(*c);
}

TEST(MemTestRun, TooLittleMemoryRefusesAndLeavesTheControlFree) {
  CountingAllocator a;
  auto c = new_memtest_control(facilities(a, 80 * kMiB));
  auto r = begin_memory_test(*c, config(64, 1, 1));
  // Three quarters of 80 MiB is 60, below the 64 MB minimum. This refusal leaves the status idle,
  // unlike a controller thread that fails to start, which leaves an error state.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "가용 RAM이 너무 적어 테스트를 시작할 수 없습니다 (최소 64 MB 필요).");
  EXPECT_FALSE(c->busy->load());
  EXPECT_EQ(get_memory_test_status(*c).state, "idle");
  EXPECT_EQ(a.commits.load(), 0);
}

TEST(MemTestRun, StopInTheMiddleCancelsAndGivesTheMemoryBack) {
  CountingAllocator a;
  Gate gate;
  std::atomic<bool> parked{false};
  auto f = facilities(a);
  f.hooks.at_checkpoint = [&](const Checkpoint& cp) {
    // The exchange stands last so that only a matching checkpoint uses up the flag; placed first,
    // the checkerboard's checkpoints would spend it and nothing would park.
    if (cp.kind == PhaseKind::Check && cp.label == "Solid 0x00" && !parked.exchange(true)) gate.arrive();
  };
  auto c = new_memtest_control(std::move(f));
  // The baseline must be read before the start, while the region is not yet committed.
  const std::uint64_t before = resident_bytes();
  ASSERT_TRUE(begin_memory_test(*c, config(128, 1, 3, {"checkerboard", "solid"})).ok());
  gate.wait_reached();  // checkerboard done, solid half way
  const std::uint64_t during = resident_bytes();
  const MemTestStatus answered = stop_memory_test(*c);
  // The only worker is parked at the gate, so the run cannot have ended yet and the answer must
  // say running.
  EXPECT_EQ(answered.state, "running");
  gate.release();
  wait_until_done(*c);

  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "cancelled");
  // Checkerboard verified 128 MiB twice. That is 256 MiB, or 0.25 GB, which the message prints as
  // 0.2.
  EXPECT_EQ(s.verified_bytes, 2ull * 128 * kMiB);  // the stopped step does not count
  EXPECT_EQ(s.message.rfind("사용자에 의해 중단됨 (누적 0.2 GB 검증, ", 0), 0u) << s.message;
  EXPECT_NE(s.message.find("초, 오류 0건)"), std::string::npos) << s.message;
  EXPECT_EQ(a.live.load(), 0);
  const std::uint64_t after = resident_bytes();
  // The region has 128 MiB; 8 MiB are left as slack for other changes in the process. Together the
  // two checks show that the memory really went back to the system, which the live counter alone
  // would not.
  EXPECT_GT(during, before + 120 * kMiB);
  EXPECT_LT(after + 120 * kMiB, during);

  // The flag is cleared by the next start.
  auto again = begin_memory_test(*c, config(64, 1, 1, {"walking_bit"}));
  ASSERT_TRUE(again.ok());
  wait_until_done(*c);
  EXPECT_EQ(get_memory_test_status(*c).state, "completed");
}

// Touching the pages of a large region takes about a second per GiB; a stop
// pressed meanwhile ends the run there, before the next region is taken.
TEST(MemTestRun, StopWhileThePagesAreTouchedCancelsBeforeTheNextRegion) {
  CountingAllocator a;
  std::shared_ptr<MemTestControl> c;
  // Called on the controller's thread. c is captured by reference and is assigned below, before
  // the run starts and the first commit can happen.
  a.on_commit = [&](int) { stop_memory_test(*c); };
  c = new_memtest_control(facilities(a));
  ASSERT_TRUE(begin_memory_test(*c, config(256, 2, 1)).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "cancelled");
  EXPECT_EQ(s.message, "사용자에 의해 중단됨 (누적 0.0 GB 검증, 0.0초, 오류 0건)");
  EXPECT_EQ(s.verified_bytes, 0u);
  // 256 MB on 2 threads needs two regions; the second must not even be asked for.
  EXPECT_EQ(a.commits.load(), 1);
  EXPECT_EQ(a.live.load(), 0);
}

// The start's limit is taken once; memory that another run or program takes
// meanwhile is seen before each region, and the run stops growing.
TEST(MemTestRun, MemoryTakenMeanwhileStopsTheRunBeforeItGrowsPastTheMargin) {
  // A region is taken only if the reading minus all that is still to be allocated leaves the
  // margin. In the second row two regions are in and 128 MiB remain: 150 - 128 = 22, below 64, so
  // it stops at 2 commits. In the last row 300 - 256 = 44 is already too little for the first
  // region.
  const struct {
    std::vector<std::uint64_t> available_mb;  // the start's reading, then one before each region
    int commits;
    const char* state;
  } cases[] = {
      // 256 MiB on 4 workers: 64 MiB regions; an eighth of 512 MiB (64) must stay free.
      {{512, 512, 448, 384, 320}, 4, "completed"},  // only this run takes memory
      {{512, 512, 448, 150}, 2, "error"},           // something else took 234 MiB
      {{512, 512, 512, 512, 100}, 3, "error"},      // the last region would leave 36 MiB
      {{512, 300}, 0, "error"},                     // gone between the start and the first region
  };
  for (const auto& k : cases) {
    CountingAllocator a;
    // Shared, because copying the std::function copies the lambda, and the copies must go on
    // counting from the same place.
    auto readings = std::make_shared<std::atomic<std::size_t>>(0);
    auto f = facilities(a);
    f.available_bytes = [readings, values = k.available_mb] {
      const std::size_t i = readings->fetch_add(1);
      // Further readings repeat the last value instead of running past the list.
      return values[std::min(i, values.size() - 1)] * kMiB;
    };
    auto c = new_memtest_control(std::move(f));
    ASSERT_TRUE(begin_memory_test(*c, config(256, 4, 1, {"walking_bit"})).ok());
    wait_until_done(*c);
    const MemTestStatus s = get_memory_test_status(*c);
    EXPECT_EQ(s.state, k.state) << k.commits << " " << s.message;
    EXPECT_EQ(a.commits.load(), k.commits) << s.message;
    EXPECT_EQ(a.live.load(), 0);
    if (std::string_view(k.state) == "error") {
      EXPECT_EQ(s.message.rfind("가용 메모리가 줄어 메모리 테스트를 중단했습니다 (남은 할당 ", 0), 0u) << s.message;
    }
  }
  // An eighth of the 1024 MiB at the start is 128, but 300 - 256 leaves only 44.
  EXPECT_EQ(refuse_to_grow(300 * kMiB, 1024 * kMiB, 256 * kMiB),
            "가용 메모리가 줄어 메모리 테스트를 중단했습니다 (남은 할당 256 MB, 현재 가용 300 MB — 시스템 여유 128 MB를 "
            "남겨야 합니다)");
  // 384 - 256 leaves exactly 128: meeting the margin is enough.
  EXPECT_EQ(refuse_to_grow(384 * kMiB, 1024 * kMiB, 256 * kMiB), std::nullopt);
  // In unsigned arithmetic 100 - 256 would wrap to a huge number and look like plenty, so this
  // case needs its own check.
  EXPECT_TRUE(refuse_to_grow(100 * kMiB, 1024 * kMiB, 256 * kMiB));  // less than the rest itself
}

TEST(MemTestRun, AFailedAllocationEndsInErrorWithEarlierRegionsReleased) {
  CountingAllocator a;
  a.refuse_call = 2;
  auto c = new_memtest_control(facilities(a));
  ASSERT_TRUE(begin_memory_test(*c, config(64, 2, 1)).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.message, "VirtualAlloc 실패 (32 MB 요청 — 가용 메모리 부족)");
  // The refused attempt is counted too; live at 0 shows that the first region was given back.
  EXPECT_EQ(a.commits.load(), 2);
  EXPECT_EQ(a.live.load(), 0);
}

TEST(MemTestRun, MismatchesCompleteWithTheErrorMessage) {
  CountingAllocator a;
  auto f = facilities(a);
  // Flips one bit in 150 words after worker 0 has written zeros and before they are checked. The
  // words lie 32 KiB apart, the last at index 610304, well inside a region of 4194304 words.
  f.hooks.at_checkpoint = [](const Checkpoint& cp) {
    if (cp.worker == 0 && cp.kind == PhaseKind::Write && cp.label == "Solid 0x00" && cp.phase_end)
      for (std::size_t i = 0; i < 150; ++i) cp.region.words[i * 4096] ^= 0x80;
  };
  auto c = new_memtest_control(std::move(f));
  ASSERT_TRUE(begin_memory_test(*c, config(64, 2, 1, {"solid"})).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  // Found errors are a result of the test, so the run still counts as completed; the count and the
  // message carry the verdict.
  EXPECT_EQ(s.state, "completed");
  EXPECT_EQ(s.error_count, 150u);
  // The total keeps counting, but the list of single errors stops at 100.
  EXPECT_EQ(s.errors.size(), 100u);
  EXPECT_EQ(s.message.rfind("메모리 오류 150건 검출됨 (총 0.2 GB 검증 · ", 0), 0u) << s.message;
}

// A worker that fails leaves its step untested: the run must not pass.
TEST(MemTestRun, AFailedWorkerEndsTheRunInError) {
  CountingAllocator a;
  auto f = facilities(a);
  f.hooks.at_checkpoint = [](const Checkpoint& cp) {
    if (cp.worker == 1) throw std::runtime_error("worker fault");
  };
  auto c = new_memtest_control(std::move(f));
  ASSERT_TRUE(begin_memory_test(*c, config(64, 2, 2, {"checkerboard", "solid"})).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.message.rfind("메모리 테스트 실패: 작업 스레드 1번 — worker fault (누적 0.0 GB 검증, ", 0), 0u)
      << s.message;
  // Worker 0 may have finished its half, but a step counts only when no worker failed in it.
  EXPECT_EQ(s.verified_bytes, 0u);
  EXPECT_EQ(s.current_pattern, "Checkerboard (0x55 / 0xAA)");  // it stopped at the failed step
  EXPECT_EQ(a.live.load(), 0);
}

TEST(MemTestRun, AWorkerThreadThatCannotStartEndsTheRunInError) {
  CountingAllocator a;
  auto f = facilities(a);
  // Atomic because the first call comes from the starting thread and the later ones from the
  // controller.
  std::atomic<int> calls{0};
  f.start_thread = [&](std::function<void()> body) -> Result<std::thread> {
    // Call 1 is the controller and call 2 is worker 0, so call 3 is worker 1, the number named in
    // the message.
    if (++calls == 3) return fail("Resource temporarily unavailable");  // the second worker
    return std::thread(std::move(body));
  };
  auto c = new_memtest_control(std::move(f));
  ASSERT_TRUE(begin_memory_test(*c, config(64, 2, 1, {"walking_bit"})).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "error");
  EXPECT_NE(s.message.find("작업 스레드 1번 — 스레드를 만들 수 없습니다: Resource temporarily unavailable"),
            std::string::npos)
      << s.message;
  EXPECT_EQ(a.live.load(), 0);
}

TEST(MemTestRun, AControllerThreadThatCannotStartLeavesAFinalStateAndNoClaim) {
  CountingAllocator a;
  auto f = facilities(a);
  f.start_thread = [](std::function<void()>) -> Result<std::thread> { return fail("no threads"); };
  auto c = new_memtest_control(std::move(f));
  auto r = begin_memory_test(*c, config(64, 1, 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "메모리 테스트 시작 실패: 테스트 스레드를 만들 수 없습니다 (no threads)");
  // The claim made before the thread was asked for has to be given back, or no later start would
  // be accepted.
  EXPECT_FALSE(c->busy->load());
  EXPECT_EQ(get_memory_test_status(*c).state, "error");
  EXPECT_EQ(get_memory_test_status(*c).message, r.error());
  EXPECT_EQ(a.commits.load(), 0);
}

// An id outside the six tests nothing, so it adds nothing to what was verified.
TEST(MemTestRun, AnUnknownPatternCountsAsAStepButVerifiesNothing) {
  CountingAllocator a;
  auto c = new_memtest_control(facilities(a));
  // Calls the controller directly, since the command would refuse foo while reading its arguments.
  ASSERT_TRUE(begin_memory_test(*c, config(64, 1, 1, {"walking_bit", "foo"})).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "completed");
  EXPECT_EQ(s.current_pattern, "패턴 검사");
  EXPECT_DOUBLE_EQ(s.progress_percent, 100.0);
  // Both shares come from walking_bit; the unknown step moves the progress to 100 but adds no
  // bytes.
  EXPECT_EQ(s.verified_bytes, 2ull * 64 * kMiB);
}

TEST(MemTestRun, VerifiedBytesComeFromTheRegionsRealLengths) {
  CountingAllocator a;
  auto c = new_memtest_control(facilities(a));
  // 100 MiB does not divide evenly by 3, so the regions hold 104857584 bytes together, 16 fewer
  // than were asked for.
  ASSERT_TRUE(begin_memory_test(*c, config(100, 3, 1, {"solid", "block_move"})).ok());
  wait_until_done(*c);
  const MemTestStatus s = get_memory_test_status(*c);
  EXPECT_EQ(s.state, "completed");
  // Three regions of 34,952,528 bytes (4,369,066 words, an even count).
  EXPECT_EQ(s.verified_bytes, 4ull * 3 * 34952528 + 4ull * 3 * 34952528);
  // Multiplying the requested size by 8 would claim 128 bytes that were not tested.
  EXPECT_NE(s.verified_bytes, 8ull * 100 * kMiB);
}

}  // namespace
}  // namespace zov::memtest
