// Blocks of committed read-write memory for the RAM test. A block is
// reserved and committed in one call and every page of it is touched before
// the call returns, so the memory really exists (Linux would otherwise hand
// out pages on first use) and first-touch costs stay out of any measurement.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform {

struct CommittedBlock {
  void* base = nullptr;  // page-aligned, so suitably aligned for 64-bit words
  std::size_t bytes = 0;
};

// The failure text of a commit that `cancel` ended.
inline constexpr std::string_view kCommitCancelled = "cancelled";

class RegionAllocator {
 public:
  virtual ~RegionAllocator() = default;
  // Commits `bytes` (above 0) of zero-filled read-write memory, every page
  // resident; fails with the system's text. Touching the pages takes about a
  // second per GiB, so it looks at `cancel` every 2 MiB: once it reads true
  // the block is given back and the call fails with kCommitCancelled.
  virtual Result<CommittedBlock> commit(std::size_t bytes, const std::atomic<bool>& cancel) = 0;
  Result<CommittedBlock> commit(std::size_t bytes) {
    static const std::atomic<bool> never{false};
    return commit(bytes, never);
  }
  // Gives a block back to the system; a block with a null base is ignored.
  virtual void release(CommittedBlock block) = 0;
};

// The system's allocator (anonymous mappings on Linux, VirtualAlloc on
// Windows). Any thread.
RegionAllocator& system_region_allocator();

// How much more memory this process may commit before a limit set on it
// (a Linux control group's memory.max) would end it; none when no such limit
// is set. The system's available-memory figure does not see these limits.
std::optional<std::uint64_t> memory_limit_headroom();

}  // namespace zov::platform
