#include "memtest_mod/patterns.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <thread>

#include <fmt/format.h>

#include "platform/thread_priority.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ZOV_STREAMING_STORES 1
#endif

namespace zov::memtest {
namespace {

constexpr auto kHoldSleep = std::chrono::milliseconds(25);

// Keeps the compiler from carrying values it wrote into the region over to
// the reads of a later phase: "write then compare" must read the memory.
inline void compiler_barrier() {
#if defined(__GNUC__)
  asm volatile("" ::: "memory");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Writes of a whole phase go around the caches, straight to memory: the
// check then reads what the memory holds rather than a cached copy, and no
// line is read in only to be overwritten. The fence makes them visible, in
// order, before the block's checkpoint.
inline void store_word(std::uint64_t* p, std::uint64_t v) {
#if defined(ZOV_STREAMING_STORES)
  _mm_stream_si64(reinterpret_cast<long long*>(p), static_cast<long long>(v));
#else
  *p = v;
#endif
}
inline void store_fence() {
#if defined(ZOV_STREAMING_STORES)
  _mm_sfence();
#endif
}

// Asks for the cache line of a word a few visits ahead: random_stride's
// visits are independent, and without this each one waits for the memory
// in turn.
inline void prefetch_for_write(const std::uint64_t* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 1);
#else
  (void)p;
#endif
}
inline void prefetch_for_read(const std::uint64_t* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 0);
#else
  (void)p;
#endif
}
constexpr std::size_t kPrefetchVisits = 32;

// The fixed patterns' writes go out 32 bytes at a time where the processor
// has AVX2: a quarter of the store instructions of the 8-byte stream, which
// measured faster than it and than plain stores on a 1 GiB region. The
// loops are in assembly so that no 32-byte register is ever spilled (the
// Windows compiler cannot align its stack for one), and each ends with
// vzeroupper so later SSE code pays no transition.
#if defined(ZOV_STREAMING_STORES) && defined(__GNUC__)
#define ZOV_WIDE_STORES 1
#endif

std::atomic<int> g_store_width{-1};

bool wide32_supported() {
#if defined(ZOV_WIDE_STORES)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

StoreWidth current_store_width() {
  int w = g_store_width.load(std::memory_order_relaxed);
  if (w < 0) {
    w = static_cast<int>(wide32_supported() ? StoreWidth::Wide32 : StoreWidth::Narrow);
    g_store_width.store(w, std::memory_order_relaxed);
  }
  return static_cast<StoreWidth>(w);
}

// dst[k] = period[(phase + k) % 64] for k < n; `period` holds the 64 words
// twice over (128), so that any 64 consecutive words from `phase` are
// contiguous.
void store_period(std::uint64_t* dst, std::size_t n, const std::uint64_t* period, std::size_t phase, StoreWidth width) {
  if (width == StoreWidth::Plain) {
    for (std::size_t k = 0; k < n; ++k) dst[k] = period[(phase + k) % 64];
    return;
  }
#if defined(ZOV_WIDE_STORES)
  if (width == StoreWidth::Wide32) {
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 31) != 0) {
      store_word(dst++, period[phase]);
      phase = (phase + 1) % 64;
      --n;
    }
    // 64 words (512 bytes) a turn leave the phase as it was.
    for (; n >= 64; n -= 64, dst += 64) {
      const std::uint64_t* src = period + phase;
      asm volatile(
          "vmovdqu 0(%1), %%ymm0\n\tvmovntdq %%ymm0, 0(%0)\n\t"
          "vmovdqu 32(%1), %%ymm0\n\tvmovntdq %%ymm0, 32(%0)\n\t"
          "vmovdqu 64(%1), %%ymm0\n\tvmovntdq %%ymm0, 64(%0)\n\t"
          "vmovdqu 96(%1), %%ymm0\n\tvmovntdq %%ymm0, 96(%0)\n\t"
          "vmovdqu 128(%1), %%ymm0\n\tvmovntdq %%ymm0, 128(%0)\n\t"
          "vmovdqu 160(%1), %%ymm0\n\tvmovntdq %%ymm0, 160(%0)\n\t"
          "vmovdqu 192(%1), %%ymm0\n\tvmovntdq %%ymm0, 192(%0)\n\t"
          "vmovdqu 224(%1), %%ymm0\n\tvmovntdq %%ymm0, 224(%0)\n\t"
          "vmovdqu 256(%1), %%ymm0\n\tvmovntdq %%ymm0, 256(%0)\n\t"
          "vmovdqu 288(%1), %%ymm0\n\tvmovntdq %%ymm0, 288(%0)\n\t"
          "vmovdqu 320(%1), %%ymm0\n\tvmovntdq %%ymm0, 320(%0)\n\t"
          "vmovdqu 352(%1), %%ymm0\n\tvmovntdq %%ymm0, 352(%0)\n\t"
          "vmovdqu 384(%1), %%ymm0\n\tvmovntdq %%ymm0, 384(%0)\n\t"
          "vmovdqu 416(%1), %%ymm0\n\tvmovntdq %%ymm0, 416(%0)\n\t"
          "vmovdqu 448(%1), %%ymm0\n\tvmovntdq %%ymm0, 448(%0)\n\t"
          "vmovdqu 480(%1), %%ymm0\n\tvmovntdq %%ymm0, 480(%0)\n\t"
          :
          : "r"(dst), "r"(src)
          : "xmm0", "memory");
    }
    for (; n >= 4; n -= 4, dst += 4) {
      const std::uint64_t* src = period + phase;
      asm volatile("vmovdqu (%1), %%ymm0\n\tvmovntdq %%ymm0, (%0)\n\t" : : "r"(dst), "r"(src) : "xmm0", "memory");
      phase = (phase + 4) % 64;
    }
    asm volatile("vzeroupper" ::: "memory");
    for (; n > 0; --n) {
      store_word(dst++, period[phase]);
      phase = (phase + 1) % 64;
    }
    return;
  }
#endif
  for (std::size_t k = 0; k < n; ++k) store_word(dst + k, period[(phase + k) % 64]);
}

// The mismatches of one block: all counted, the first ones kept, and handed
// to the status under one lock.
class BlockErrors {
 public:
  BlockErrors(StatusSlot& status, std::uint32_t pass, std::string_view label, std::uint64_t worker)
      : status_(status), pass_(pass), label_(label), worker_(worker) {}

  void add(std::uint64_t offset_bytes, std::uint64_t expected, std::uint64_t actual) {
    ++count_;
    if (kept_ < kept_buf_.size()) kept_buf_[kept_++] = Mismatch{offset_bytes, expected, actual};
  }

  void flush() {
    if (count_ == 0) return;
    status_.update([&](MemTestStatus& s) {
      s.error_count += count_;
      for (std::size_t i = 0; i < kept_ && s.errors.size() < kKeptErrors; ++i) {
        const Mismatch& m = kept_buf_[i];
        s.errors.push_back(MemTestError{pass_, std::string(label_), worker_, m.offset, hex_word(m.expected),
                                        hex_word(m.actual), hex_word(m.expected ^ m.actual)});
      }
    });
    count_ = 0;
    kept_ = 0;
  }

 private:
  struct Mismatch {
    std::uint64_t offset, expected, actual;
  };
  StatusSlot& status_;
  std::uint32_t pass_;
  std::string_view label_;
  std::uint64_t worker_;
  std::uint64_t count_ = 0;
  std::size_t kept_ = 0;
  std::array<Mismatch, kKeptErrors> kept_buf_{};
};

struct Worker {
  MemTestRegion region;
  std::uint32_t pass;
  std::uint64_t index;
  const std::atomic<bool>& stop;
  StatusSlot& status;
  const WorkerHooks& hooks;

  bool stopped() const { return stop.load(); }
  void sleep(std::chrono::milliseconds d) const {
    if (hooks.sleep)
      hooks.sleep(d);
    else
      std::this_thread::sleep_for(d);
  }
  void checkpoint(PhaseKind kind, std::string_view label, bool phase_end) const {
    if (hooks.at_checkpoint) hooks.at_checkpoint(Checkpoint{kind, label, index, region, phase_end});
  }
};

// Writes base[i] := value(i) block by block; value is called once per word,
// in increasing order.
template <class Value>
bool write_phase(const Worker& w, std::uint64_t* base, std::size_t count, std::string_view label, Value value) {
  for (std::size_t b = 0; b < count; b += kBlockWords) {
    if (w.stopped()) return false;
    const std::size_t end = std::min(count, b + kBlockWords);
    for (std::size_t i = b; i < end; ++i) store_word(base + i, value(i));
    store_fence();
    compiler_barrier();
    platform::yield_processor();
    w.checkpoint(PhaseKind::Write, label, false);
  }
  w.checkpoint(PhaseKind::Write, label, true);
  return true;
}

// Compares base[i] with value(i) over [b, end). Words are read once, eight
// at a time into locals, and a chunk with a difference is examined from
// those same reads (a flaky bit is reported as it was read).
template <class Value>
void check_range(const std::uint64_t* base, std::size_t b, std::size_t end, Value& value, BlockErrors& errors) {
  std::size_t i = b;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t got[8];
    std::uint64_t want[8];
    std::uint64_t diff = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      got[j] = base[i + j];
      want[j] = value(i + j);
      diff |= got[j] ^ want[j];
    }
    if (diff != 0) [[unlikely]] {
      for (std::size_t j = 0; j < 8; ++j)
        if (got[j] != want[j]) errors.add((i + j) * 8, want[j], got[j]);
    }
  }
  for (; i < end; ++i) {
    const std::uint64_t got = base[i];
    const std::uint64_t want = value(i);
    if (got != want) errors.add(i * 8, want, got);
  }
}

// Checks base[i] against value(i) block by block; offsets are counted from
// `base`.
template <class Value>
bool check_phase(const Worker& w, const std::uint64_t* base, std::size_t count, std::string_view label,
                 Value value) {
  BlockErrors errors(w.status, w.pass, label, w.index);
  for (std::size_t b = 0; b < count; b += kBlockWords) {
    if (w.stopped()) return false;
    const std::size_t end = std::min(count, b + kBlockWords);
    compiler_barrier();
    check_range(base, b, end, value, errors);
    errors.flush();
    platform::yield_processor();
    w.checkpoint(PhaseKind::Check, label, false);
  }
  w.checkpoint(PhaseKind::Check, label, true);
  return true;
}

// A pattern whose word i is at[i % 64] (checkerboard, walking_bit): written
// by copying the period and checked against it, with nothing computed per
// word. Blocks start at multiples of 64 words.
struct Period64 {
  std::array<std::uint64_t, 64> at;
};

bool write_phase(const Worker& w, std::uint64_t* base, std::size_t count, std::string_view label,
                 const Period64& period) {
  std::array<std::uint64_t, 128> twice;
  std::copy(period.at.begin(), period.at.end(), twice.begin());
  std::copy(period.at.begin(), period.at.end(), twice.begin() + 64);
  const StoreWidth width = current_store_width();
  for (std::size_t b = 0; b < count; b += kBlockWords) {
    if (w.stopped()) return false;
    const std::size_t end = std::min(count, b + kBlockWords);
    store_period(base + b, end - b, twice.data(), b % 64, width);
    store_fence();
    compiler_barrier();
    platform::yield_processor();
    w.checkpoint(PhaseKind::Write, label, false);
  }
  w.checkpoint(PhaseKind::Write, label, true);
  return true;
}

bool check_phase(const Worker& w, const std::uint64_t* base, std::size_t count, std::string_view label,
                 const Period64& period) {
  auto value = [&period](std::size_t i) { return period.at[i % 64]; };
  BlockErrors errors(w.status, w.pass, label, w.index);
  for (std::size_t b = 0; b < count; b += kBlockWords) {
    if (w.stopped()) return false;
    const std::size_t end = std::min(count, b + kBlockWords);
    compiler_barrier();
    std::size_t i = b;
    // As check_range: eight words read once into locals, compared with the
    // period's eight at the same place.
    for (; i + 8 <= end; i += 8) {
      const std::uint64_t* want = period.at.data() + (i % 64);
      std::uint64_t got[8];
      std::uint64_t diff = 0;
      for (std::size_t j = 0; j < 8; ++j) {
        got[j] = base[i + j];
        diff |= got[j] ^ want[j];
      }
      if (diff != 0) [[unlikely]] {
        for (std::size_t j = 0; j < 8; ++j)
          if (got[j] != want[j]) errors.add((i + j) * 8, want[j], got[j]);
      }
    }
    check_range(base, i, end, value, errors);
    errors.flush();
    platform::yield_processor();
    w.checkpoint(PhaseKind::Check, label, false);
  }
  w.checkpoint(PhaseKind::Check, label, true);
  return true;
}

bool hold(const Worker& w, int sleeps) {
  for (int i = 0; i < sleeps; ++i) {
    if (w.stopped()) return false;
    w.sleep(kHoldSleep);
  }
  return !w.stopped();
}

bool solid(const Worker& w) {
  std::uint64_t* p = w.region.words;
  const std::size_t n = w.region.count;
  Period64 zeros, ones;
  zeros.at.fill(0);
  ones.at.fill(~std::uint64_t{0});
  return write_phase(w, p, n, "Solid 0x00", zeros) && check_phase(w, p, n, "Solid 0x00", zeros) &&
         write_phase(w, p, n, "Solid 0xFF", ones) && check_phase(w, p, n, "Solid 0xFF", ones);
}

bool checkerboard(const Worker& w) {
  Period64 period;
  for (std::size_t i = 0; i < 64; ++i) period.at[i] = (i & 1) != 0 ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
  return write_phase(w, w.region.words, w.region.count, "Checkerboard", period) &&
         check_phase(w, w.region.words, w.region.count, "Checkerboard", period);
}

bool walking_bit(const Worker& w) {
  Period64 period;
  for (std::size_t i = 0; i < 64; ++i) period.at[i] = std::uint64_t{1} << i;
  return write_phase(w, w.region.words, w.region.count, "Walking Bit", period) &&
         check_phase(w, w.region.words, w.region.count, "Walking Bit", period);
}

bool moving_inversions(const Worker& w) {
  const std::uint64_t s = moving_inversions_seed(w.pass, w.index);
  // Word i holds x(i+1) of the chained sequence x(0) = s, x(k+1) = S(x(k)).
  auto sequence = [s] {
    return [x = s](std::size_t) mutable {
      x = xorshift_step(x);
      return x;
    };
  };
  auto inverted = [&sequence] {
    return [next = sequence()](std::size_t i) mutable { return ~next(i); };
  };
  std::uint64_t* p = w.region.words;
  const std::size_t n = w.region.count;
  return write_phase(w, p, n, "Moving Inv (Pass 1)", sequence()) && hold(w, 6) &&
         check_phase(w, p, n, "Moving Inv (Pass 1)", sequence()) &&
         write_phase(w, p, n, "Moving Inv (Invert)", inverted()) && hold(w, 6) &&
         check_phase(w, p, n, "Moving Inv (Invert)", inverted());
}

bool block_move(const Worker& w) {
  const std::size_t n = w.region.count;
  if (n < 16) return true;
  const std::size_t half = n / 2;
  const std::uint64_t t = block_move_seed(w.pass, w.index);
  // One step from t + i, not chained.
  auto value = [t](std::size_t i) { return xorshift_step(t + static_cast<std::uint64_t>(i)); };
  std::uint64_t* lower = w.region.words;
  std::uint64_t* upper = w.region.words + half;
  if (!write_phase(w, lower, half, "Block Move (Src)", value)) return false;
  for (std::size_t b = 0; b < half; b += kBlockWords) {
    if (w.stopped()) return false;
    const std::size_t len = std::min(half, b + kBlockWords) - b;
    compiler_barrier();
    for (std::size_t i = b; i < b + len; ++i) store_word(upper + i, lower[i]);
    store_fence();
    compiler_barrier();
    platform::yield_processor();
    w.checkpoint(PhaseKind::Copy, "Block Move (Dst)", false);
  }
  w.checkpoint(PhaseKind::Copy, "Block Move (Dst)", true);
  return check_phase(w, lower, half, "Block Move (Src)", value) &&
         check_phase(w, upper, half, "Block Move (Dst)", value);
}

bool random_stride(const Worker& w) {
  std::uint64_t* p = w.region.words;
  const std::size_t n = w.region.count;
  if (n == 0) return true;
  // f(k+1) = (f(k) + stride) mod n, with the stride reduced once so that a
  // subtraction replaces the division.
  const std::size_t step = random_stride_for(n) % n;
  const std::uint64_t g = random_stride_seed(w.pass, w.index);
  auto value = [g](std::size_t f) { return xorshift_step((static_cast<std::uint64_t>(f) * kM1) ^ g); };
  auto advance = [n, step](std::size_t& f) {
    f += step;
    if (f >= n) f -= n;
  };
  constexpr std::string_view kLabel = "Random Stride";

  // The word kPrefetchVisits visits ahead of f, for the prefetch.
  auto ahead_of = [&](std::size_t f) {
    for (std::size_t i = 0; i < kPrefetchVisits; ++i) advance(f);
    return f;
  };

  std::size_t f = 0;
  std::size_t a = ahead_of(f);
  for (std::size_t k = 0; k < n; k += kBlockWords) {
    if (w.stopped()) return false;
    platform::yield_processor();
    const std::size_t end = std::min(n, k + kBlockWords);
    for (std::size_t v = k; v < end; ++v) {
      prefetch_for_write(p + a);
      advance(a);
      p[f] = value(f);
      advance(f);
    }
    compiler_barrier();
    w.checkpoint(PhaseKind::Write, kLabel, false);
  }
  w.checkpoint(PhaseKind::Write, kLabel, true);

  if (!hold(w, 10)) return false;

  BlockErrors errors(w.status, w.pass, kLabel, w.index);
  f = 0;
  a = ahead_of(f);
  for (std::size_t k = 0; k < n; k += kBlockWords) {
    if (w.stopped()) return false;
    platform::yield_processor();
    const std::size_t end = std::min(n, k + kBlockWords);
    compiler_barrier();
    for (std::size_t v = k; v < end; ++v) {
      prefetch_for_read(p + a);
      advance(a);
      const std::uint64_t got = p[f];
      const std::uint64_t want = value(f);
      if (got != want) [[unlikely]]
        errors.add(static_cast<std::uint64_t>(f) * 8, want, got);
      advance(f);
    }
    errors.flush();
    w.checkpoint(PhaseKind::Check, kLabel, false);
  }
  w.checkpoint(PhaseKind::Check, kLabel, true);
  return true;
}

}  // namespace

std::size_t random_stride_for(std::size_t words) {
  std::size_t s = 1031;
  if (words == 0) return s;
  while (std::gcd(s, words) != 1) s += 2;
  return s;
}

std::string hex_word(std::uint64_t v) { return fmt::format("0x{:016X}", v); }

StoreWidth store_width() { return current_store_width(); }

bool store_width_available(StoreWidth width) { return width != StoreWidth::Wide32 || wide32_supported(); }

bool set_store_width(StoreWidth width) {
  if (!store_width_available(width)) return false;
  g_store_width.store(static_cast<int>(width), std::memory_order_relaxed);
  return true;
}

bool memtest_hold(int sleeps, const std::atomic<bool>& stop, const WorkerHooks& hooks) {
  StatusSlot unused;
  const Worker w{MemTestRegion{}, 0, 0, stop, unused, hooks};
  return hold(w, sleeps);
}

void record_memtest_error(StatusSlot& status, std::uint32_t pass, std::string_view label, std::uint64_t worker,
                          std::uint64_t offset_bytes, std::uint64_t expected, std::uint64_t actual) {
  BlockErrors one(status, pass, label, worker);
  one.add(offset_bytes, expected, actual);
  one.flush();
}

std::uint64_t tested_words(Pattern pattern, std::size_t region_words) {
  switch (pattern) {
    case Pattern::Unknown:
      return 0;
    case Pattern::BlockMove:
      return region_words < 16 ? 0 : static_cast<std::uint64_t>(region_words / 2) * 2;
    default:
      return region_words;
  }
}

bool run_pattern_worker(MemTestRegion region, std::string_view pattern_id, std::uint32_t pass,
                        std::uint64_t worker, const std::atomic<bool>& stop, StatusSlot& status,
                        const WorkerHooks& hooks) {
  const Worker w{region, pass, worker, stop, status, hooks};
  switch (pattern_of(pattern_id)) {
    case Pattern::Solid: return solid(w);
    case Pattern::Checkerboard: return checkerboard(w);
    case Pattern::WalkingBit: return walking_bit(w);
    case Pattern::MovingInversions: return moving_inversions(w);
    case Pattern::BlockMove: return block_move(w);
    case Pattern::RandomStride: return random_stride(w);
    case Pattern::Unknown: return true;
  }
  return true;
}

bool memtest_worker_thread(MemTestRegion region, std::string_view pattern_id, std::uint32_t pass,
                           std::uint64_t worker, const std::atomic<bool>& stop, StatusSlot& status,
                           const WorkerHooks& hooks) {
  platform::lower_current_thread_priority();
  return run_pattern_worker(region, pattern_id, pass, worker, stop, status, hooks);
}

}  // namespace zov::memtest
