/*
 * Runs a RAM test on a detached controller thread and reports on it through a shared status slot.
 * A start claims the busy flag, fits the request to the available memory, writes the first status
 * and launches the controller. The controller commits one region per worker, then goes through
 * passes and patterns, starting and joining a fresh set of workers for each pattern. Stopping is
 * cooperative: one atomic flag is raised, and the allocator, the controller and the workers are
 * handed it. The final status is written before busy is cleared, so an old run cannot overwrite
 * the status of a new one.
 */
#include "memtest_mod/control.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "common/thread_pool.hpp"
#include "platform/sysinfo.hpp"
#include "platform/thread_priority.hpp"

namespace zov::memtest {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr double kGiB = static_cast<double>(std::uint64_t{1} << 30);
constexpr std::uint64_t kMinSizeMb = 64;
constexpr std::uint64_t kMaxThreads = 32;
constexpr std::uint32_t kMaxPasses = 50;

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a long run does not bend the
// elapsed time or the throughput.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The committed regions of one run, released on every way out.
class Regions {
 public:
  explicit Regions(platform::RegionAllocator& allocator) : allocator_(allocator) {}
  ~Regions() { release_all(); }
  // A copy would hold the same blocks and release them a second time.
  Regions(const Regions&) = delete;
  Regions& operator=(const Regions&) = delete;

  // False when the allocator refused, or when `stop` ended its page touching.
  bool add(std::uint64_t bytes, const std::atomic<bool>& stop) {
    auto block = allocator_.commit(static_cast<std::size_t>(bytes), stop);
    if (!block) return false;
    blocks_.push_back(block.value());
    // The view counts 64-bit words, not bytes: a 1 MiB block gives 131072 words. Views are kept in
    // the order of the adds, and a view's index becomes its worker's index.
    views_.push_back(MemTestRegion{static_cast<std::uint64_t*>(block->base), block->bytes / 8});
    return true;
  }
  // Clearing both lists makes a second call a no-op, so the controller can release early and the
  // destructor still runs harmlessly. Views handed out before are dangling afterwards, so workers
  // must be joined first.
  void release_all() {
    for (auto& b : blocks_) allocator_.release(b);
    blocks_.clear();
    views_.clear();
  }
  const std::vector<MemTestRegion>& views() const { return views_; }

 private:
  platform::RegionAllocator& allocator_;
  std::vector<platform::CommittedBlock> blocks_;
  std::vector<MemTestRegion> views_;
};

// Takes the smaller of the system's free memory and the headroom under a memory limit, when there
// is one. With 8 GB free but 2 GB of headroom the answer is 2 GB.
std::uint64_t available_from_system() {
  platform::SystemInfo info;
  info.refresh_memory();
  std::uint64_t available = info.memory().available_bytes;
  if (auto headroom = platform::memory_limit_headroom()) available = std::min(available, *headroom);
  return available;
}

// The std::thread constructor throws when the system cannot create a thread; here that becomes an
// error result, which callers handle without a try block.
Result<std::thread> start_system_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (...) {
    return fail(describe_current_exception());
  }
}

// Changes only state and message, so progress, sizes and error count stay as the run left them.
void write_final(StatusSlot& status, std::string_view state, const std::string& message) {
  status.update([&](MemTestStatus& s) {
    s.state = std::string(state);
    s.message = message;
  });
}

void write_failure(StatusSlot& status, const std::string& message) { write_final(status, "error", message); }

}  // namespace

MemTestFacilities system_memtest_facilities() {
  MemTestFacilities f;
  f.available_bytes = available_from_system;
  f.allocator = &platform::system_region_allocator();
  f.start_thread = start_system_thread;
  return f;
}

// Each part has its own shared pointer because the detached controller thread captures them one by
// one and may outlive the control itself.
std::shared_ptr<MemTestControl> new_memtest_control(MemTestFacilities facilities) {
  auto c = std::make_shared<MemTestControl>();
  c->stop = std::make_shared<std::atomic<bool>>(false);
  c->status = std::make_shared<StatusSlot>();
  c->busy = std::make_shared<std::atomic<bool>>(false);
  c->facilities = std::make_shared<const MemTestFacilities>(std::move(facilities));
  return c;
}

// Three quarters of the available memory in whole MB, rounded down: 16384 MB available gives
// 12288, and 85 MB gives 63, which is below the minimum and refuses the start.
std::uint64_t memtest_limit_mb(std::uint64_t available_bytes) {
  return static_cast<std::uint64_t>(static_cast<double>(available_bytes >> 20) * 0.75);
}

// Out-of-range requests are adjusted, not refused: 10 MB becomes 64, 0 threads become 1, 200
// threads become 32. Only too little memory is an error. The limit is checked against the minimum
// first, so raising a small request to 64 MB never passes the limit.
Result<MemTestRun> clamp_memtest_config(const MemTestConfig& config, std::uint64_t available_bytes) {
  const std::uint64_t limit = memtest_limit_mb(available_bytes);
  if (limit < kMinSizeMb) return fail("가용 RAM이 너무 적어 테스트를 시작할 수 없습니다 (최소 64 MB 필요).");
  MemTestRun run;
  run.size_mb = config.alloc_mb < kMinSizeMb ? kMinSizeMb : std::min(config.alloc_mb, limit);
  run.threads = config.threads == 0 ? 1 : std::min(config.threads, kMaxThreads);
  run.passes = config.passes == 0 ? 1 : std::min(config.passes, kMaxPasses);
  run.patterns = effective_patterns(config.patterns);
  run.available_at_start = available_bytes;
  return run;
}

// Empty means go on. An eighth of the memory available at the start must remain after the rest is
// committed: with 8192 MB at the start and 6144 MB to go, at least 7168 MB must be available now.
// The first comparison keeps the unsigned subtraction from wrapping.
std::optional<std::string> refuse_to_grow(std::uint64_t available_bytes, std::uint64_t available_at_start,
                                          std::uint64_t rest_bytes) {
  const std::uint64_t reserve = available_at_start / 8;
  if (available_bytes >= rest_bytes && available_bytes - rest_bytes >= reserve) return std::nullopt;
  return fmt::format(
      "가용 메모리가 줄어 메모리 테스트를 중단했습니다 (남은 할당 {} MB, 현재 가용 {} MB — 시스템 여유 {} MB를 남겨야 합니다)",
      rest_bytes / kMiB, available_bytes / kMiB, reserve / kMiB);
}

// Splits the size evenly and rounds down to whole 8-byte words: 100 MB over 3 threads is 34952533
// bytes, cut to 34952528. A share is at least 1 MiB, and a thread count of 0 is treated as 1.
std::uint64_t region_bytes_for(std::uint64_t size_mb, std::uint64_t threads) {
  std::uint64_t bytes = size_mb * kMiB / std::max<std::uint64_t>(threads, 1);
  if (bytes <= kMiB) bytes = kMiB;
  return bytes / 8 * 8;
}

MemTestStatus get_memory_test_status(const MemTestControl& control) {
  return control.status->get();
}

// Only raises the flag and returns at once, so the answer may still say running. The flag stays
// raised until the next accepted start lowers it.
MemTestStatus stop_memory_test(MemTestControl& control) {
  control.stop->store(true);
  return get_memory_test_status(control);
}

WorkersOutcome run_memtest_workers(const std::vector<MemTestRegion>& regions, std::string_view pattern_id,
                                   std::uint32_t pass, const std::atomic<bool>& stop, StatusSlot& status,
                                   const MemTestFacilities& facilities) {
  const std::size_t n = regions.size();
  // One char per worker, not vector<bool>, whose packed bits would make neighbouring workers write
  // to the same memory. Each worker writes only its own slot, and the slots are read after the
  // joins.
  std::vector<char> finished(n, 0);
  std::vector<std::optional<std::string>> failures(n);
  std::vector<std::thread> threads(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto started = facilities.start_thread([&, i] {
      try {
        finished[i] = memtest_worker_thread(regions[i], pattern_id, pass, i, stop, status, facilities.hooks) ? 1 : 0;
      } catch (...) {
        // An exception leaving a std::thread's function would end the whole process, so it is kept
        // as text for this worker.
        failures[i] = describe_current_exception();
      }
    });
    // A thread that fails to start does not stop the loop: the others still run and are joined,
    // because they hold references to this function's locals.
    if (started)
      threads[i] = std::move(started).value();
    else
      failures[i] = "스레드를 만들 수 없습니다: " + started.error();
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();

  WorkersOutcome out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!finished[i]) out.all_finished = false;
    // The lowest worker index wins, not the earliest failure in time. A failed worker also counts
    // as unfinished, so callers must look at failure before all_finished.
    if (failures[i] && !out.failure) out.failure = fmt::format("작업 스레드 {}번 — {}", i, *failures[i]);
  }
  return out;
}

void run_memtest_controller(const MemTestRun& run, const std::atomic<bool>& stop, StatusSlot& status,
                            const MemTestFacilities& facilities) {
  platform::lower_current_thread_priority();

  const std::uint64_t per_region = region_bytes_for(run.size_mb, run.threads);
  Regions regions(*facilities.allocator);
  for (std::uint64_t i = 0; i < run.threads; ++i) {
    // The start's limit was taken once; another run or another program may
    // have taken memory since, so each region is weighed against what is
    // available now.
    const std::uint64_t rest = per_region * (run.threads - i);
    if (auto refused = refuse_to_grow(facilities.available_bytes(), run.available_at_start, rest)) {
      regions.release_all();
      write_failure(status, *refused);
      return;
    }
    if (!regions.add(per_region, stop)) {
      regions.release_all();
      // A refused commit and a stop both come back as false; the flag tells them apart. Nothing
      // has been verified yet, hence the fixed zeros in the message.
      if (stop.load()) {
        write_final(status, "cancelled", "사용자에 의해 중단됨 (누적 0.0 GB 검증, 0.0초, 오류 0건)");
        return;
      }
      write_failure(status, fmt::format("VirtualAlloc 실패 ({} MB 요청 — 가용 메모리 부족)", per_region / kMiB));
      return;
    }
  }

  const Clock::time_point start = Clock::now();
  const double all_steps = static_cast<double>(run.passes) * static_cast<double>(run.patterns.size());
  std::uint64_t finished = 0;
  std::uint64_t verified = 0;
  std::optional<std::string> failure;

  for (std::uint32_t pass = 1; pass <= run.passes && !failure; ++pass) {
    bool ended = false;
    for (const std::string& id : run.patterns) {
      if (stop.load()) {
        ended = true;
        break;
      }
      const std::string_view label = display_label(id);
      status.update([&](MemTestStatus& s) {
        s.current_pass = pass;
        s.current_pattern = std::string(label);
        // Counts completed steps only: with 2 passes of 6 patterns, 3 finished steps show 25
        // percent.
        s.progress_percent = static_cast<double>(finished) / all_steps * 100.0;
        s.elapsed_seconds = seconds_since(start);
        s.message = fmt::format("Pass {}/{} — {} 실행 중", pass, run.passes, label);
      });
      const WorkersOutcome step = run_memtest_workers(regions.views(), id, pass, stop, status, facilities);
      if (step.failure) {
        failure = step.failure;
        break;
      }
      if (!step.all_finished || stop.load()) {
        ended = true;
        break;
      }
      // Counted from what the regions really hold; an id outside the six
      // tests nothing and adds nothing.
      const Pattern pattern = pattern_of(id);
      const std::uint64_t factor = pattern == Pattern::Unknown ? 0 : kPatterns[static_cast<std::size_t>(pattern)].factor;
      // Added only after a whole step, so an interrupted pattern counts for nothing. Words become
      // bytes by the 8: a factor of 2 over 1000 tested words adds 16000.
      for (const auto& r : regions.views()) verified += factor * tested_words(pattern, r.count) * 8;
      ++finished;
      // The floor of one millisecond keeps the throughput division away from zero.
      const double t = std::max(seconds_since(start), 0.001);
      status.update([&](MemTestStatus& s) {
        s.progress_percent = static_cast<double>(finished) / all_steps * 100.0;
        s.elapsed_seconds = t;
        s.throughput_mb_s = static_cast<double>(verified) / static_cast<double>(kMiB) / t;
        s.verified_bytes = verified;
      });
    }
    if (ended) break;
  }

  // The memory goes back before the final state is published, so whoever sees the run ended no
  // longer finds it holding the regions.
  regions.release_all();
  const double e = seconds_since(start);
  const double gigabytes = static_cast<double>(verified) / kGiB;

  // A failure outranks a stop, and a stop outranks completion, even when it arrives after the last
  // step. A run that found memory errors still ends as completed; the message and error_count tell
  // the difference.
  status.update([&](MemTestStatus& s) {
    s.elapsed_seconds = e;
    s.verified_bytes = verified;
    if (failure) {
      // A worker that could not run its step leaves that step untested: the
      // run is not a pass, whatever it found before.
      s.state = "error";
      s.message = fmt::format("메모리 테스트 실패: {} (누적 {:.1f} GB 검증, {:.1f}초, 오류 {}건)", *failure, gigabytes,
                              e, s.error_count);
    } else if (stop.load()) {
      s.state = "cancelled";
      s.message = fmt::format("사용자에 의해 중단됨 (누적 {:.1f} GB 검증, {:.1f}초, 오류 {}건)", gigabytes, e,
                              s.error_count);
    } else {
      s.state = "completed";
      s.progress_percent = 100.0;
      if (s.error_count != 0)
        s.message = fmt::format("메모리 오류 {}건 검출됨 (총 {:.1f} GB 검증 · {:.1f}초)", s.error_count, gigabytes, e);
      else
        s.message = fmt::format("테스트 통과 — 오류 0건 (총 {:.1f} GB 검증 · {} MB · {} 패스 · {:.1f}초)", gigabytes,
                                run.size_mb, run.passes, e);
    }
  });
}

Result<MemTestStatus> begin_memory_test(MemTestControl& control, const MemTestConfig& config) {
  // The exchange tests and claims in one step, so of two simultaneous starts only one gets
  // through.
  if (control.busy->exchange(true)) return fail("이미 메모리 테스트가 실행 중입니다.");
  // Until the controller thread owns the run, every way out gives busy back.
  struct Claim {
    std::atomic<bool>& busy;
    bool handed_over = false;
    ~Claim() {
      if (!handed_over) busy.store(false);
    }
  } claim{*control.busy};

  const MemTestFacilities& fx = *control.facilities;
  auto run = clamp_memtest_config(config, fx.available_bytes());
  if (!run) return fail(run.error());

  // Lowered only after the claim, so a refused second start cannot cancel a stop meant for the
  // running test.
  control.stop->store(false);
  // The start answers the record it wrote: the run may already have moved the
  // status on (or ended) by the time the thread is started.
  MemTestStatus started;
  {
    MemTestStatus& s = started;
    s.state = "running";
    s.allocated_mb = run->size_mb;
    s.threads = run->threads;
    s.current_pass = 1;
    s.total_passes = run->passes;
    s.current_pattern = "초기화 중";
    s.message = fmt::format("{} MB 할당, {} 스레드, {} 패스 시작", run->size_mb, run->threads, run->passes);
    // Set before the thread exists; later it could overwrite what the controller has already
    // reported.
    control.status->set(s);
  }

  auto thread = fx.start_thread([run = run.value(), stop = control.stop, status = control.status,
                                 busy = control.busy, facilities = control.facilities] {
    try {
      run_memtest_controller(run, *stop, *status, *facilities);
    } catch (...) {
      write_failure(*status, "메모리 테스트 실패: " + describe_current_exception());
    }
    busy->store(false);
  });
  if (!thread) {
    const std::string message = "메모리 테스트 시작 실패: 테스트 스레드를 만들 수 없습니다 (" + thread.error() + ")";
    write_failure(*control.status, message);
    return fail(message);
  }
  // From here the thread clears busy itself. It may already have done so, and clearing it again
  // here could undo the claim of a newer start.
  claim.handed_over = true;
  thread.value().detach();
  return started;
}

}  // namespace zov::memtest
