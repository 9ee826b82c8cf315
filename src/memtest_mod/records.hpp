// The RAM test's records: the status the front end polls (and the reports
// read), its error entries, and the configuration a start asks for; with the
// pattern table that names and weighs each step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"

namespace zov::memtest {

// One word that did not read back as written.
struct MemTestError {
  std::uint32_t pass = 0;
  std::string pattern;  // the check label, "Solid 0x00" ...
  std::uint64_t thread_id = 0;
  std::uint64_t offset_bytes = 0;
  std::string expected;  // "0x" and 16 upper-case hexadecimal digits
  std::string actual;
  std::string xor_bits;
  static constexpr auto fields() {
    using R = MemTestError;
    return rec::table("MemTestError", rec::field("pass", &R::pass), rec::field("pattern", &R::pattern),
                      rec::field("threadId", &R::thread_id), rec::field("offsetBytes", &R::offset_bytes),
                      rec::field("expected", &R::expected), rec::field("actual", &R::actual),
                      rec::field("xorBits", &R::xor_bits));
  }
};

// The errors list keeps this many records; errorCount counts them all.
inline constexpr std::size_t kKeptErrors = 100;

struct MemTestStatus {
  std::string state = "idle";  // "idle", "running", "completed", "cancelled", "error"
  std::uint64_t allocated_mb = 0;
  std::uint64_t threads = 0;
  std::uint32_t current_pass = 0;
  std::uint32_t total_passes = 0;
  std::string current_pattern = "-";
  double progress_percent = 0;
  double elapsed_seconds = 0;
  double throughput_mb_s = 0;
  std::uint64_t verified_bytes = 0;
  std::uint64_t error_count = 0;
  std::vector<MemTestError> errors;
  std::string message = "테스트 대기 중";
  static constexpr auto fields() {
    using R = MemTestStatus;
    return rec::table("MemTestStatus", rec::field("state", &R::state), rec::field("allocatedMb", &R::allocated_mb),
                      rec::field("threads", &R::threads), rec::field("currentPass", &R::current_pass),
                      rec::field("totalPasses", &R::total_passes),
                      rec::field("currentPattern", &R::current_pattern),
                      rec::field("progressPercent", &R::progress_percent),
                      rec::field("elapsedSeconds", &R::elapsed_seconds),
                      rec::field("throughputMbS", &R::throughput_mb_s),
                      rec::field("verifiedBytes", &R::verified_bytes), rec::field("errorCount", &R::error_count),
                      rec::field("errors", &R::errors), rec::field("message", &R::message));
  }
};

// The config argument of start_memory_test: an object with all four keys or
// an array of exactly four values in this order. A list of patterns that
// names none of the six is refused: such a run would test nothing and end
// looking like a pass.
struct MemTestConfig {
  std::uint64_t alloc_mb = 0;
  std::uint64_t threads = 0;
  std::uint32_t passes = 0;
  std::vector<std::string> patterns;
  static constexpr auto fields() {
    using R = MemTestConfig;
    return rec::table("MemTestConfig", rec::field("allocMb", &R::alloc_mb), rec::field("threads", &R::threads),
                      rec::field("passes", &R::passes), rec::field("patterns", &R::patterns));
  }
  static std::optional<std::string> check(const MemTestConfig& config);
};

// Reads a config as the start command receives it; the message is the
// reader's one line ("invalid length 3, expected struct MemTestConfig with 4 elements").
Result<MemTestConfig> parse_memtest_config_arg(const json::Value& value);

// The six patterns, and what an id outside them is.
enum class Pattern { Solid, Checkerboard, WalkingBit, MovingInversions, BlockMove, RandomStride, Unknown };

struct PatternInfo {
  std::string_view id;
  std::string_view label;  // shown as currentPattern while its step runs
  std::uint64_t factor;    // passes over the tested words a finished step counts as verified
};

inline constexpr std::array<PatternInfo, 6> kPatterns{{
    {"solid", "Solid (0x00 / 0xFF)", 4},
    {"checkerboard", "Checkerboard (0x55 / 0xAA)", 2},
    {"walking_bit", "Walking Bit (64-bit 회전)", 2},
    {"moving_inversions", "Moving Inversions (랜덤+보존 검증)", 4},
    {"block_move", "Block Move (메모리 버스 이동 검증)", 4},
    {"random_stride", "Random Stride (캐시 우회+보존 검증)", 2},
}};
inline constexpr std::string_view kUnknownPatternLabel = "패턴 검사";

// Ids are matched exactly (case-sensitive).
Pattern pattern_of(std::string_view id);
std::string_view display_label(std::string_view id);
// The run's list: the request's unchanged, or the six in table order when empty.
std::vector<std::string> effective_patterns(const std::vector<std::string>& requested);

}  // namespace zov::memtest
