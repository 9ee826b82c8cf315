/*
 * Turns pattern ids into enum values, labels and run lists by searching kPatterns, which also
 * supplies the ids listed in a refusal.
 */
#include "memtest_mod/records.hpp"

#include <fmt/format.h>

namespace zov::memtest {

Result<MemTestConfig> parse_memtest_config_arg(const json::Value& value) { return rec::read<MemTestConfig>(value); }

std::optional<std::string> MemTestConfig::check(const MemTestConfig& config) {
  if (config.patterns.empty()) return std::nullopt;
  // One known id is enough: {"foo", "solid"} passes, and "foo" stays in the list.
  for (const auto& id : config.patterns)
    if (pattern_of(id) != Pattern::Unknown) return std::nullopt;
  // In the reader's own words for a name outside a fixed set.
  std::string expected;
  for (const auto& p : kPatterns) {
    if (!expected.empty()) expected += ", ";
    expected += fmt::format("`{}`", p.id);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", config.patterns.front(), expected);
}

Pattern pattern_of(std::string_view id) {
  // The row index becomes the enum value, so kPatterns must keep Pattern's order: "block_move" at
  // row 4 is BlockMove.
  for (std::size_t i = 0; i < kPatterns.size(); ++i)
    if (kPatterns[i].id == id) return static_cast<Pattern>(i);
  return Pattern::Unknown;
}

std::string_view display_label(std::string_view id) {
  const Pattern p = pattern_of(id);
  // Unknown is 6, one past the last row, so it must never index the table.
  return p == Pattern::Unknown ? kUnknownPatternLabel : kPatterns[static_cast<std::size_t>(p)].label;
}

std::vector<std::string> effective_patterns(const std::vector<std::string>& requested) {
  if (!requested.empty()) return requested;
  std::vector<std::string> all;
  for (const auto& p : kPatterns) all.emplace_back(p.id);
  return all;
}

}  // namespace zov::memtest
