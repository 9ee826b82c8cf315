// The Unicode classes and case mappings the text helpers need, generated from
// the Unicode Character Database by scripts/gen-unicode-tables.py. Ranges are
// sorted, disjoint and inclusive; mappings are sorted by code point.
#pragma once

#include <cstdint>
#include <span>

namespace zov::text::ucd {

struct CodeRange {
  char32_t first;
  char32_t last;
};

struct CaseMapping {
  char32_t from;
  char32_t to;
};

struct SpecialMapping {
  char32_t from;
  std::uint8_t length;
  char32_t to[3];
};

std::span<const CodeRange> decimal_digit();
std::span<const CodeRange> white_space();
std::span<const CodeRange> cased();
std::span<const CodeRange> case_ignorable();
std::span<const CaseMapping> simple_lower();
std::span<const SpecialMapping> special_lower();
// The database's version, e.g. "15.0.0".
const char* version();

}  // namespace zov::text::ucd
