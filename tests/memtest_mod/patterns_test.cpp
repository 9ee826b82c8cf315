/*
 * Runs the memory test worker on small heap regions and compares the errors it records and the
 * words it leaves with values worked out here. Faults and stops come in through WorkerHooks: a
 * checkpoint hook changes memory between a write and its check, or raises the stop flag, and the
 * sleep hook replaces real waiting. Errors come back through a StatusSlot, read after the worker
 * returns. Regions are raw views into vectors, so the vector must stay alive and keep its size for
 * the whole run. The store width is a global setting that the test changing it must put back.
 */
#include "memtest_mod/patterns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zov::memtest {
namespace {

// Besides ending in a partial block, the region must hold the largest fixed index used below: the
// 150-word fault reaches word 149 * 1000 = 149000, and one fault case sits at word 131072.
constexpr std::size_t kWords = 3 * kBlockWords + 100;  // a partial last block

// A region on the heap, with a hash of its words.
struct Block {
  explicit Block(std::size_t words, std::uint64_t fill = 0) : data(words, fill) {}
  // The result points into `data` and owns nothing, so it is valid only while this Block lives and
  // its vector is not resized.
  MemTestRegion region() { return MemTestRegion{data.data(), data.size()}; }
  // FNV-1a constants applied to whole 64-bit words instead of bytes. XOR and multiplication by an
  // odd number can both be undone, so two blocks of equal length that differ in a single word
  // never share a hash.
  std::uint64_t hash() const {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (auto w : data) h = (h ^ w) * 0x100000001B3ull;
    return h;
  }
  std::vector<std::uint64_t> data;
};

// Flips bits of one word at the end of the phase whose data answers to
// `label` (the fault a bad cell would make between write and check).
WorkerHooks flip_after(PhaseKind kind, std::string_view label, std::size_t word, std::uint64_t bits,
                       bool in_upper_half = false) {
  WorkerHooks h;
  // The lambda copies the view, not the characters behind `label`, so callers pass string
  // literals. The flip is an XOR: if the same phase ended twice in one run, the second call would
  // undo the first.
  h.at_checkpoint = [=](const Checkpoint& c) {
    if (c.kind != kind || c.label != label || !c.phase_end) return;
    // With `in_upper_half` the word counts from the middle of the region, which is where the block
    // move keeps its destination.
    const std::size_t at = in_upper_half ? c.region.count / 2 + word : word;
    c.region.words[at] ^= bits;
  };
  h.sleep = [](std::chrono::milliseconds) {};
  return h;
}

// Hooks for runs that need no fault; the empty sleep lets patterns with hold phases finish without
// waiting.
WorkerHooks no_sleep() {
  WorkerHooks h;
  h.sleep = [](std::chrono::milliseconds) {};
  return h;
}

struct Expected {
  std::uint64_t expected;
  std::uint64_t actual;
};

// What each pattern leaves or checks at word i, computed here from the
// formulas independently of the worker.
std::uint64_t moving_inv_word(std::uint32_t pass, std::uint64_t worker, std::size_t i) {
  std::uint64_t x = moving_inversions_seed(pass, worker);
  for (std::size_t k = 0; k <= i; ++k) x = xorshift_step(x);
  return x;
}

// One injected fault and the report it must lead to. `phase_label` picks the phase after which the
// bit flips and `check_label` is the label in the error. They differ when the copy phase, labelled
// "Block Move (Dst)", is followed by a flip in the lower half, which the source check reports.
// `offset` is in bytes from the start of the half that was checked: word 12 of the upper half is
// reported as 96, without the half's own offset.
struct FaultCase {
  const char* pattern;
  PhaseKind after;
  const char* phase_label;
  bool upper;
  std::size_t word;
  std::uint64_t bits;
  const char* check_label;
  std::uint64_t offset;  // as reported
};

TEST(PatternFaults, EveryPatternReportsAFlippedBitWithItsAddressAndValues) {
  const std::uint32_t pass = 3;
  const std::uint64_t worker = 2;
  const std::size_t half = kWords / 2;
  const FaultCase cases[] = {
      {"solid", PhaseKind::Write, "Solid 0x00", false, 0, 1, "Solid 0x00", 0},
      {"solid", PhaseKind::Write, "Solid 0xFF", false, kWords - 1, 1ull << 63, "Solid 0xFF", (kWords - 1) * 8},
      {"checkerboard", PhaseKind::Write, "Checkerboard", false, 70000, 1ull << 5, "Checkerboard", 70000 * 8},
      {"walking_bit", PhaseKind::Write, "Walking Bit", false, 65, 1ull << 40, "Walking Bit", 65 * 8},
      {"moving_inversions", PhaseKind::Write, "Moving Inv (Pass 1)", false, 5, 1ull << 17, "Moving Inv (Pass 1)",
       40},
      {"moving_inversions", PhaseKind::Write, "Moving Inv (Invert)", false, 131072, 3, "Moving Inv (Invert)",
       131072 * 8},
      {"block_move", PhaseKind::Copy, "Block Move (Dst)", false, 9, 1ull << 9, "Block Move (Src)", 72},
      {"block_move", PhaseKind::Copy, "Block Move (Dst)", true, 12, 1ull << 2, "Block Move (Dst)", 96},
      {"random_stride", PhaseKind::Write, "Random Stride", false, 123456, 1ull << 33, "Random Stride", 123456 * 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.check_label);
    Block b(kWords);
    StatusSlot status;
    std::atomic<bool> stop{false};
    const WorkerHooks hooks = flip_after(c.after, c.phase_label, c.word, c.bits, c.upper);
    ASSERT_TRUE(run_pattern_worker(b.region(), c.pattern, pass, worker, stop, status, hooks));

    const MemTestStatus seen = status.get();
    // Exactly one error also means the fault does not spread: a bit flipped after "Moving Inv
    // (Pass 1)" must not come back as a second mismatch in the inverted phase.
    ASSERT_EQ(seen.error_count, 1u);
    ASSERT_EQ(seen.errors.size(), 1u);
    const MemTestError& e = seen.errors[0];
    EXPECT_EQ(e.pass, pass);
    EXPECT_EQ(e.pattern, c.check_label);
    EXPECT_EQ(e.thread_id, worker);
    EXPECT_EQ(e.offset_bytes, c.offset);
    EXPECT_EQ(e.xor_bits, hex_word(c.bits));

    // The expected value is the pattern's own word at that place.
    std::uint64_t want = 0;
    const std::string p = c.pattern;
    const std::string label = c.check_label;
    // Patterns with two checks are told apart by the label, the others by the pattern id, because
    // solid and moving inversions expect different words in their two phases.
    if (label == "Solid 0x00") want = 0;
    if (label == "Solid 0xFF") want = ~0ull;
    // Worked values from the table: word 70000 is even, so the checkerboard expects
    // 0x5555555555555555, and walking bit at word 65 expects 1 << (65 % 64) = 2.
    if (p == "checkerboard") want = (c.word & 1) ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
    if (p == "walking_bit") want = 1ull << (c.word % 64);
    if (label == "Moving Inv (Pass 1)") want = moving_inv_word(pass, worker, c.word);
    if (label == "Moving Inv (Invert)") want = ~moving_inv_word(pass, worker, c.word);
    // The word index counts from the start of its half, so one formula serves the source and the
    // destination.
    if (p == "block_move") want = xorshift_step(block_move_seed(pass, worker) + c.word);
    // The value depends on the word's index and not on the order of visits, so the stride plays no
    // part in the expected word.
    if (p == "random_stride")
      want = xorshift_step((static_cast<std::uint64_t>(c.word) * kM1) ^ random_stride_seed(pass, worker));
    EXPECT_EQ(e.expected, hex_word(want));
    // For the last word of "Solid 0xFF" with bit 63 flipped this gives 0x7FFFFFFFFFFFFFFF.
    EXPECT_EQ(e.actual, hex_word(want ^ c.bits));
    (void)half;
  }
}

// Pins the whole JSON text of one error, so key names, key order and the 16-digit hex form cannot
// change unnoticed.
TEST(PatternFaults, ALowBitAfterTheZeroFillIsTheDocumentedRecord) {
  Block b(kWords);
  StatusSlot status;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(run_pattern_worker(b.region(), "solid", 1, 0, stop, status,
                                 flip_after(PhaseKind::Write, "Solid 0x00", 0, 1)));
  const MemTestStatus seen = status.get();
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(rec::to_text(seen.errors[0]),
            R"({"pass":1,"pattern":"Solid 0x00","threadId":0,"offsetBytes":0,"expected":"0x0000000000000000",)"
            R"("actual":"0x0000000000000001","xorBits":"0x0000000000000001"})");
}

// The flip comes after the source is written and before it is copied, so both halves hold the same
// wrong word. Comparing the halves with each other would find no difference; two errors appear
// because both are checked against the formula. Word 30 gives offset 30 * 8 = 240 in both.
TEST(PatternFaults, AFaultBeforeTheBlockMoveCopyShowsInBothHalves) {
  Block b(kWords);
  StatusSlot status;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(run_pattern_worker(b.region(), "block_move", 1, 4, stop, status,
                                 flip_after(PhaseKind::Write, "Block Move (Src)", 30, 1ull << 60)));
  const MemTestStatus seen = status.get();
  ASSERT_EQ(seen.errors.size(), 2u);
  EXPECT_EQ(seen.errors[0].pattern, "Block Move (Src)");
  EXPECT_EQ(seen.errors[1].pattern, "Block Move (Dst)");
  for (const auto& e : seen.errors) {
    EXPECT_EQ(e.offset_bytes, 240u);
    EXPECT_EQ(e.thread_id, 4u);
    EXPECT_EQ(e.xor_bits, "0x1000000000000000");
  }
}

TEST(PatternFaults, A150WordFaultCountsAllAndKeepsTheFirst100) {
  Block b(kWords);
  StatusSlot status;
  std::atomic<bool> stop{false};
  WorkerHooks h = no_sleep();
  h.at_checkpoint = [](const Checkpoint& c) {
    // Testing `phase_end` makes the flips happen once. Run at the block checkpoints too, the XOR
    // would toggle the same bits again.
    if (c.kind == PhaseKind::Write && c.phase_end)
      for (std::size_t i = 0; i < 150; ++i) c.region.words[i * 1000] ^= 0x10;
  };
  ASSERT_TRUE(run_pattern_worker(b.region(), "checkerboard", 1, 0, stop, status, h));
  const MemTestStatus seen = status.get();
  EXPECT_EQ(seen.error_count, 150u);
  ASSERT_EQ(seen.errors.size(), kKeptErrors);
  // Errors are kept in the order they are found, here by rising address, so the 100 kept ones are
  // words 0, 1000, up to 99000.
  for (std::size_t i = 0; i < kKeptErrors; ++i) EXPECT_EQ(seen.errors[i].offset_bytes, i * 1000 * 8);
}

TEST(PatternFaults, AStuckBitInEveryWordIsCountedExactly) {
  // A stuck bit mismatches every word of every check: all counted, 100 kept.
  Block b(kWords);
  StatusSlot status;
  std::atomic<bool> stop{false};
  WorkerHooks h = no_sleep();
  h.at_checkpoint = [](const Checkpoint& c) {
    // This runs at the block checkpoints of the write phases and covers the whole region, so words
    // are touched repeatedly. OR makes that harmless, since setting a set bit changes nothing.
    if (c.kind == PhaseKind::Write && !c.phase_end)
      for (std::size_t i = 0; i < c.region.count; ++i) c.region.words[i] |= 1ull << 20;
  };
  ASSERT_TRUE(run_pattern_worker(b.region(), "solid", 1, 0, stop, status, h));
  // The zero fill mismatches everywhere; the all-ones fill already has the bit.
  const MemTestStatus seen = status.get();
  EXPECT_EQ(seen.error_count, kWords);
  EXPECT_EQ(seen.errors.size(), kKeptErrors);
}

TEST(PatternFaults, ErrorsFromEarlierStepsStayAndOnlyCountGrowsPastTheLimit) {
  StatusSlot status;
  // Expected 1 and actual 3 differ in bit 1, hence the XOR text ending in 2. Calls 100 to 119
  // raise only the count, so the last kept error is i = 99 at offset 792.
  for (int i = 0; i < 120; ++i) record_memtest_error(status, 1, "Walking Bit", 0, i * 8, 1, 3);
  const MemTestStatus seen = status.get();
  EXPECT_EQ(seen.error_count, 120u);
  ASSERT_EQ(seen.errors.size(), 100u);
  EXPECT_EQ(seen.errors.back().offset_bytes, 99u * 8);
  EXPECT_EQ(seen.errors.back().xor_bits, "0x0000000000000002");
}

TEST(PatternData, CleanRunsFindNothingAndRepeatExactly) {
  for (const auto& p : kPatterns) {
    SCOPED_TRACE(std::string(p.id));
    // Blocks a and b get the same arguments and must end up identical; c differs only in its pass
    // number.
    Block a(kWords), b(kWords), c(kWords);
    StatusSlot status;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(run_pattern_worker(a.region(), p.id, 1, 0, stop, status, no_sleep()));
    ASSERT_TRUE(run_pattern_worker(b.region(), p.id, 1, 0, stop, status, no_sleep()));
    ASSERT_TRUE(run_pattern_worker(c.region(), p.id, 2, 0, stop, status, no_sleep()));
    EXPECT_EQ(status.get().error_count, 0u);
    EXPECT_EQ(a.hash(), b.hash());
    // A pattern added to kPatterns whose words depend on the pass must be named here, otherwise
    // the comparison below expects equal hashes for it.
    const bool pass_dependent = p.id == "moving_inversions" || p.id == "block_move" || p.id == "random_stride";
    EXPECT_EQ(a.hash() != c.hash(), pass_dependent);
  }
}

// The seeds are spelled out here instead of taken from the seed functions. The fault test calls
// those functions, so it would still agree with the worker if a seed formula changed; this test
// would not.
TEST(PatternData, WordsFollowTheirFormulas) {
  const std::uint32_t pass = 2;
  const std::uint64_t worker = 1;
  StatusSlot status;
  std::atomic<bool> stop{false};

  Block walk(200);
  ASSERT_TRUE(run_pattern_worker(walk.region(), "walking_bit", pass, worker, stop, status, no_sleep()));
  EXPECT_EQ(walk.data[0], 1u);
  EXPECT_EQ(walk.data[63], 1ull << 63);
  EXPECT_EQ(walk.data[64], 1u);

  Block mi(100);
  ASSERT_TRUE(run_pattern_worker(mi.region(), "moving_inversions", pass, worker, stop, status, no_sleep()));
  // The last phase leaves the inverted chain: word 0 is NOT x(1).
  const std::uint64_t s = (std::uint64_t{2} << 32) ^ 2 ^ kM1;
  EXPECT_EQ(mi.data[0], ~xorshift_step(s));
  EXPECT_EQ(mi.data[1], ~xorshift_step(xorshift_step(s)));

  Block bm(101, 0x5E17);  // odd: the last word is neither written nor compared
  ASSERT_TRUE(run_pattern_worker(bm.region(), "block_move", pass, worker, stop, status, no_sleep()));
  const std::uint64_t t = (worker + 7) ^ kM2 ^ (std::uint64_t{2} << 24);
  EXPECT_EQ(bm.data[0], xorshift_step(t));
  // 101 words give two halves of 50: the source is words 0 to 49 and the destination words 50 to
  // 99. Words 49 and 99 therefore hold the same value, and word 100 keeps its fill.
  EXPECT_EQ(bm.data[49], xorshift_step(t + 49));
  EXPECT_EQ(bm.data[50], xorshift_step(t));
  EXPECT_EQ(bm.data[99], xorshift_step(t + 49));
  EXPECT_EQ(bm.data[100], 0x5E17u);

  Block rs(5000);
  ASSERT_TRUE(run_pattern_worker(rs.region(), "random_stride", pass, worker, stop, status, no_sleep()));
  const std::uint64_t g = (worker + 3) ^ kM3 ^ (std::uint64_t{2} << 16);
  for (std::size_t f : {0u, 1u, 1031u, 4999u}) EXPECT_EQ(rs.data[f], xorshift_step((f * kM1) ^ g));
  EXPECT_EQ(status.get().error_count, 0u);
}

// The fixed patterns leave the same words whichever stores write them, on
// regions of any length that start at any word (the wide stores begin with
// narrow ones up to their alignment and end with them after the last whole
// vector), and a flipped bit is still found.
TEST(PatternData, EveryStoreWidthWritesTheSameWords) {
  // The width applies to the whole process, so it is remembered here and set again at the end for
  // the tests that follow.
  const StoreWidth chosen = store_width();
  struct Fixed {
    const char* id;
    std::uint64_t (*word)(std::size_t);
  };
  const Fixed fixed[] = {
      {"solid", [](std::size_t) -> std::uint64_t { return ~std::uint64_t{0}; }},
      {"checkerboard", [](std::size_t i) -> std::uint64_t { return (i & 1) != 0 ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull; }},
      {"walking_bit", [](std::size_t i) -> std::uint64_t { return std::uint64_t{1} << (i % 64); }},
  };
  // Lengths lie on both sides of multiples of 4 and 64 words, down to a region too short for a
  // four-word vector. The last one crosses a block boundary. The four start offsets shift the
  // region by 0, 8, 16 and 24 bytes.
  const std::size_t lengths[] = {1, 3, 4, 5, 63, 64, 65, 67, 131, 1000, kBlockWords + 7};
  int widths_run = 0;
  for (StoreWidth width : {StoreWidth::Narrow, StoreWidth::Wide32, StoreWidth::Plain}) {
    // A refused width is skipped, but store_width_available must then also say that it is not
    // there.
    if (!set_store_width(width)) {
      EXPECT_FALSE(store_width_available(width));
      continue;
    }
    ++widths_run;
    for (const auto& f : fixed) {
      for (std::size_t start : {0u, 1u, 2u, 3u}) {
        for (std::size_t n : lengths) {
          SCOPED_TRACE(::testing::Message() << f.id << " width " << static_cast<int>(width) << " start " << start
                                            << " words " << n);
          // The `start` words before the region and the 8 after it act as guards: a store that
          // runs past either end changes their fill value.
          std::vector<std::uint64_t> data(start + n + 8, 0x0123456789ABCDEFull);
          StatusSlot status;
          std::atomic<bool> stop{false};
          ASSERT_TRUE(run_pattern_worker(MemTestRegion{data.data() + start, n}, f.id, 1, 0, stop, status,
                                         no_sleep()));
          EXPECT_EQ(status.get().error_count, 0u);
          // For solid this sees only the second fill, all ones, because the zero fill has been
          // overwritten by the time the worker returns.
          for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(data[start + i], f.word(i)) << "word " << i;
          for (std::size_t i = 0; i < start; ++i) EXPECT_EQ(data[i], 0x0123456789ABCDEFull);
          for (std::size_t i = start + n; i < data.size(); ++i) EXPECT_EQ(data[i], 0x0123456789ABCDEFull);
        }
      }
      Block b(kWords);
      StatusSlot status;
      std::atomic<bool> stop{false};
      const char* label = std::string_view(f.id) == "solid"          ? "Solid 0xFF"
                          : std::string_view(f.id) == "checkerboard" ? "Checkerboard"
                                                                     : "Walking Bit";
      // Word kBlockWords + 5 lies in the second block, so the check must go on correctly past the
      // first block.
      ASSERT_TRUE(run_pattern_worker(b.region(), f.id, 1, 0, stop, status,
                                     flip_after(PhaseKind::Write, label, kBlockWords + 5, 1ull << 7)));
      EXPECT_EQ(status.get().error_count, 1u) << f.id;
    }
  }
  // With a single width there would be nothing to compare, so the machine must support at least
  // two of the three.
  EXPECT_GE(widths_run, 2);
  set_store_width(chosen);
}

// An xorshift step maps 0 to 0, so a zero seed would turn the moving inversions chain into all
// zeros and a zero input would give a zero word.
TEST(PatternData, SeedsAreNeverTheXorshiftFixedPoint) {
  std::uint64_t inverse = kM1;  // Newton's iteration for the inverse of an odd number mod 2^64
  // The square of an odd number is 1 mod 8, so the starting guess is right in its low 3 bits. Each
  // round doubles that: 6, 12, 24, 48, 96, so five rounds already cover 64 bits.
  for (int i = 0; i < 6; ++i) inverse *= 2 - kM1 * inverse;
  ASSERT_EQ(inverse * kM1, 1u);
  for (std::uint32_t pass = 1; pass <= 50; ++pass) {
    for (std::uint64_t worker = 0; worker < 32; ++worker) {
      EXPECT_NE(moving_inversions_seed(pass, worker), 0u);
      EXPECT_GT(block_move_seed(pass, worker), 0u);
      EXPECT_LT(block_move_seed(pass, worker), ~0ull - (1ull << 40));  // t + i never wraps to 0
      // The one word index whose random_stride input would be 0 lies far past any region.
      EXPECT_GT(random_stride_seed(pass, worker) * inverse, 1ull << 40);
    }
  }
}

// 1031 and 1033 are primes, so a region length that is a multiple of one rules it out. 1035 = 9 *
// 5 * 23 is not prime but shares no factor with 2 * 1031 * 1033, so it is taken; with 3 and 5 in
// the length the search goes on to 1037 = 17 * 61.
TEST(PatternData, StrideIsTheFirstOddCoprimeFrom1031) {
  const struct {
    std::size_t words;
    std::size_t stride;
  } cases[] = {{std::size_t{1} << 27, 1031}, {1031 * 128, 1033}, {1031 * 1033 * 2, 1035},
               {131072, 1031},               {1031, 1033},       {3 * 5 * 7 * 1031 * 1033, 1037}};
  for (const auto& c : cases) EXPECT_EQ(random_stride_for(c.words), c.stride) << c.words;
}

TEST(PatternData, StrideVisitsEveryWordOnce) {
  // Words 1031 * 4: the stride is 1033; every word must be written, so a
  // fault anywhere is found.
  Block b(1031 * 4, 0xDEAD);
  StatusSlot status;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(run_pattern_worker(b.region(), "random_stride", 1, 0, stop, status, no_sleep()));
  // The leftover fill is counted because a zero error count alone proves little here: if the write
  // and the check skipped the same words, no mismatch would show.
  EXPECT_EQ(std::count(b.data.begin(), b.data.end(), 0xDEADull), 0);
  EXPECT_EQ(status.get().error_count, 0u);
}

TEST(PatternData, AnUnknownIdLeavesTheRegionAlone) {
  for (const char* id : {"foo", "Solid", "", "solid "}) {
    Block b(1000, 0x1234);
    const auto before = b.hash();
    StatusSlot status;
    std::atomic<bool> stop{false};
    // An unknown id returns true, the same as a finished pattern, and false is left for a stop.
    // Ids must match exactly, including case and trailing spaces.
    EXPECT_TRUE(run_pattern_worker(b.region(), id, 1, 0, stop, status));
    EXPECT_EQ(b.hash(), before);
  }
}

TEST(PatternData, TestedWordsPerPattern) {
  EXPECT_EQ(tested_words(Pattern::Solid, 1001), 1001u);
  EXPECT_EQ(tested_words(Pattern::BlockMove, 1001), 1000u);
  // Rounding 15 down to an even number would give 14; the 0 shows that the block move also has a
  // minimum size above 15 words.
  EXPECT_EQ(tested_words(Pattern::BlockMove, 15), 0u);
  EXPECT_EQ(tested_words(Pattern::Unknown, 1000), 0u);
}

TEST(PatternStop, AStopDuringAHoldEndsTheWorkerAtTheNextSleep) {
  for (const char* id : {"moving_inversions", "random_stride"}) {
    SCOPED_TRACE(id);
    Block b(kWords);
    StatusSlot status;
    std::atomic<bool> stop{false};
    int sleeps = 0;
    WorkerHooks h;
    h.sleep = [&](std::chrono::milliseconds d) {
      EXPECT_EQ(d.count(), 25);
      // The stop is raised inside the second 25 ms sleep. The hold must notice it before a third,
      // so the count stays at 2 and the worker returns false.
      if (++sleeps == 2) stop = true;
    };
    EXPECT_FALSE(run_pattern_worker(b.region(), id, 1, 0, stop, status, h));
    EXPECT_EQ(sleeps, 2);
  }
  std::atomic<bool> stop{false};
  int sleeps = 0;
  WorkerHooks h;
  h.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  // The first argument is the number of sleeps, not milliseconds; without a stop all ten are taken
  // and the result is true.
  EXPECT_TRUE(memtest_hold(10, stop, h));
  EXPECT_EQ(sleeps, 10);
}

TEST(PatternStop, AStopDuringAPhaseEndsTheWorkerAfterTheCurrentBlock) {
  for (const auto& p : kPatterns) {
    SCOPED_TRACE(std::string(p.id));
    Block b(kWords);
    StatusSlot status;
    std::atomic<bool> stop{false};
    int blocks_after_stop = 0;
    WorkerHooks h = no_sleep();
    h.at_checkpoint = [&](const Checkpoint& c) {
      if (c.phase_end) return;
      // The flag is tested before it is set, so the block that raises the stop is not counted.
      // Phase-end checkpoints are left out, so the test says nothing about whether one follows the
      // stop.
      if (stop) ++blocks_after_stop;
      stop = true;
    };
    EXPECT_FALSE(run_pattern_worker(b.region(), p.id, 1, 0, stop, status, h));
    EXPECT_EQ(blocks_after_stop, 0);
  }
}

}  // namespace
}  // namespace zov::memtest
