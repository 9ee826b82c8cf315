// What one RAM-test worker does on its region for one step: the six
// patterns with their write, hold and check phases, the checkpoints where it
// yields and notices a stop, and the record of every word that reads back
// wrong. Expected values are computed again for each check (nothing is
// stored besides the region); mismatches are gathered per block so the
// status lock is taken at most once a block, while the count stays exact.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/guarded.hpp"
#include "memtest_mod/records.hpp"

namespace zov::memtest {

// A run of 64-bit words; word i at byte offset i x 8.
struct MemTestRegion {
  std::uint64_t* words = nullptr;
  std::size_t count = 0;
};

// The live status and its one lock.
using StatusSlot = Guarded<MemTestStatus>;

inline constexpr std::size_t kBlockWords = 65536;  // 512 KiB

// Marsaglia's xorshift64, shifts 13, 7, 17 (0 is its only fixed point).
constexpr std::uint64_t xorshift_step(std::uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// The mixing constants. Their high bits are set, so no seed a pass (below
// 2^24) and a worker index (below 2^24) can make is 0, and t + i in
// block_move never wraps to 0 for a region below 2^60 words.
inline constexpr std::uint64_t kM1 = 0x9E3779B97F4A7C15ull;  // odd
inline constexpr std::uint64_t kM2 = 0xBF58476D1CE4E5B9ull;
inline constexpr std::uint64_t kM3 = 0x94D049BB133111EBull;

constexpr std::uint64_t moving_inversions_seed(std::uint32_t pass, std::uint64_t worker) {
  return (static_cast<std::uint64_t>(pass) << 32) ^ (worker + 1) ^ kM1;
}
constexpr std::uint64_t block_move_seed(std::uint32_t pass, std::uint64_t worker) {
  return (worker + 7) ^ kM2 ^ (static_cast<std::uint64_t>(pass) << 24);
}
constexpr std::uint64_t random_stride_seed(std::uint32_t pass, std::uint64_t worker) {
  return (worker + 3) ^ kM3 ^ (static_cast<std::uint64_t>(pass) << 16);
}

// The smallest odd number from 1031 on that shares no factor with `words`.
std::size_t random_stride_for(std::size_t words);

// How the fixed patterns (solid, checkerboard, walking bit) write their
// words: 8-byte non-temporal stores, 32-byte ones (AVX2, chosen at run time
// where the processor and the system support it), or plain cached stores.
enum class StoreWidth { Narrow, Wide32, Plain };
// The width in use: Wide32 where available, otherwise Narrow.
StoreWidth store_width();
// Benchmarks and tests: use `width` from now on; false (and no change) when
// this processor cannot.
bool set_store_width(StoreWidth width);
bool store_width_available(StoreWidth width);

// "0x" and 16 upper-case hexadecimal digits.
std::string hex_word(std::uint64_t v);

enum class PhaseKind { Write, Copy, Check };

// Where a worker is, handed to a test's checkpoint hook: after each block of
// a phase (after every 65,536 visits of random_stride) and once more at the
// end of each phase. `label` is the check label the phase's data answers to
// (a write of zeros is "Solid 0x00", block_move's copy is "Block Move (Dst)").
struct Checkpoint {
  PhaseKind kind;
  std::string_view label;
  std::uint64_t worker;
  MemTestRegion region;
  bool phase_end;
};

// Test seams of a worker; empty members use the system's own.
struct WorkerHooks {
  std::function<void(const Checkpoint&)> at_checkpoint;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Runs one pattern over the region: true when it ran to its end (an id
// outside the six leaves the region alone and answers true), false when the
// stop flag ended it. Mismatches are recorded and never end it early.
bool run_pattern_worker(MemTestRegion region, std::string_view pattern_id, std::uint32_t pass,
                        std::uint64_t worker, const std::atomic<bool>& stop, StatusSlot& status,
                        const WorkerHooks& hooks = {});

// A worker thread's body: below-normal priority, then the pattern.
bool memtest_worker_thread(MemTestRegion region, std::string_view pattern_id, std::uint32_t pass,
                           std::uint64_t worker, const std::atomic<bool>& stop, StatusSlot& status,
                           const WorkerHooks& hooks = {});

// Hold(n): n sleeps of 25 ms with a stop check before each and one after;
// false when the stop flag was seen.
bool memtest_hold(int sleeps, const std::atomic<bool>& stop, const WorkerHooks& hooks = {});

// One mismatch: counted, and kept while fewer than 100 are kept.
void record_memtest_error(StatusSlot& status, std::uint32_t pass, std::string_view label, std::uint64_t worker,
                          std::uint64_t offset_bytes, std::uint64_t expected, std::uint64_t actual);

// Words a finished step of the pattern has tested, for the verified bytes:
// every word, block_move's two halves (an odd last word is left out, a region
// below 16 words tests none), and none for an id outside the six.
std::uint64_t tested_words(Pattern pattern, std::size_t region_words);

}  // namespace zov::memtest
