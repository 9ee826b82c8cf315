// The RAM test's control: the shared MemTestControl of AppState, the start
// with its limits and clamps, the controller thread that commits one region
// per worker and runs every pattern of every pass as one step, and the live
// status that the front end, the reports and the scheduler read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "memtest_mod/patterns.hpp"
#include "memtest_mod/records.hpp"
#include "platform/memory_region.hpp"

namespace zov::memtest {

// What the control runs on; the system's own unless a test replaces a part.
struct MemTestFacilities {
  // Available physical memory in bytes: the system overview's figure, capped
  // by what a limit on this process still allows.
  std::function<std::uint64_t()> available_bytes;
  platform::RegionAllocator* allocator = nullptr;
  // Starts `body` on a new thread; fails with the system's text.
  std::function<Result<std::thread>(std::function<void()> body)> start_thread;
  WorkerHooks hooks;
};

MemTestFacilities system_memtest_facilities();

// Each part is shared with the controller thread of a running test.
struct MemTestControl {
  std::shared_ptr<std::atomic<bool>> stop;  // true asks the running test to stop
  std::shared_ptr<StatusSlot> status;
  // Claimed by an accepted start, cleared once its run has written its final
  // state (or at once when the start is refused for lack of memory).
  std::shared_ptr<std::atomic<bool>> busy;
  std::shared_ptr<const MemTestFacilities> facilities;
};

// Stop and busy false, the idle status.
std::shared_ptr<MemTestControl> new_memtest_control(MemTestFacilities facilities = system_memtest_facilities());

// A request after its clamps.
struct MemTestRun {
  std::uint64_t size_mb = 0;
  std::uint64_t threads = 0;
  std::uint32_t passes = 0;
  std::vector<std::string> patterns;
  std::uint64_t available_at_start = 0;  // bytes, the figure the limit came from
};

// The largest size a run may take, in MiB: three quarters of the available MiB.
std::uint64_t memtest_limit_mb(std::uint64_t available_bytes);
// Size 64 to the limit, 1 to 32 workers, 1 to 50 passes, the six patterns
// for an empty list; refused when the limit is below 64 MiB.
Result<MemTestRun> clamp_memtest_config(const MemTestConfig& config, std::uint64_t available_bytes);

// Before each region is committed: none when `rest_bytes` (this region and
// those still to come) fit in what is available now while an eighth of what
// was available at the start stays free, otherwise the sentence
// that ends the run. With nothing else taking memory this always fits (the
// start left a quarter free); it refuses when another run or program has
// taken memory meanwhile.
std::optional<std::string> refuse_to_grow(std::uint64_t available_bytes, std::uint64_t available_at_start,
                                          std::uint64_t rest_bytes);

// Bytes of each worker's region: the size shared out, at least 1 MiB, a
// whole number of words.
std::uint64_t region_bytes_for(std::uint64_t size_mb, std::uint64_t threads);

// The start command's body: claims busy, clamps, sets the running status and
// starts the controller thread; answers the status taken right after, or
// the sentence that refused it.
Result<MemTestStatus> begin_memory_test(MemTestControl& control, const MemTestConfig& config);

// A copy of the status taken under its lock. Never fails; any thread.
MemTestStatus get_memory_test_status(const MemTestControl& control);

// Asks a running test to stop (it stops at its workers' next checkpoint);
// answers the status at once without waiting.
MemTestStatus stop_memory_test(MemTestControl& control);

// One step on every region: a worker thread per region, started and joined
// in region order.
struct WorkersOutcome {
  bool all_finished = true;            // every worker ran its pattern to the end
  std::optional<std::string> failure;  // the first worker that could not run or ended abnormally
};
WorkersOutcome run_memtest_workers(const std::vector<MemTestRegion>& regions, std::string_view pattern_id,
                                   std::uint32_t pass, const std::atomic<bool>& stop, StatusSlot& status,
                                   const MemTestFacilities& facilities);

// The controller's whole run, on its own thread; writes the final state
// (busy is cleared by the thread that runs it, after this returns).
void run_memtest_controller(const MemTestRun& run, const std::atomic<bool>& stop, StatusSlot& status,
                            const MemTestFacilities& facilities);

}  // namespace zov::memtest
