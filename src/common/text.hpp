// Text helpers shared by every module: UTF-8 validation and repair, UTF-16
// conversion, trimming and case folding. Invalid input never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zov::text {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Bytes to text: every ill-formed sequence becomes U+FFFD (one per maximal
// invalid subpart, as the Unicode standard recommends).
std::string to_valid_utf8(std::string_view bytes);

// UTF-8 to UTF-16; ill-formed input is repaired first.
std::u16string utf8_to_utf16(std::string_view s);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view s);

// Appends code point `cp` encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Leading and trailing Unicode White_Space removed.
std::string_view trim(std::string_view s);
// Leading and trailing ASCII white space (space, \t, \n, \v, \f, \r) removed.
std::string_view trim_ascii(std::string_view s);

std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
// Full Unicode lower-casing (the unconditional special casings included, and
// capital sigma at the end of a word as final sigma); ill-formed bytes become
// U+FFFD.
std::string unicode_lower(std::string_view s);

// Unicode classes from the generated tables (src/common/unicode_tables.cpp).
bool is_white_space(char32_t c);
// General category Nd: the decimal digits of every script.
bool is_decimal_digit(char32_t c);
// The simple (one code point) lower-case mapping.
char32_t simple_lower(char32_t c);

// The value of a non-empty run of ASCII digits of `base` (10 or 16, either
// case), or nullopt for any other character or a value above `max`.
std::optional<std::uint64_t> parse_digits(std::string_view s, unsigned base, std::uint64_t max);

// Decodes the code point at s[i] and advances i past it; an ill-formed
// sequence gives U+FFFD and advances past its maximal subpart. i < s.size().
char32_t next_code_point(std::string_view s, std::size_t& i);

// A byte count as the reports and the schedule's messages show it: "x.xx GB"
// from 2^30 bytes on, else "x.x MB"; the exact value rounded to the nearest,
// a tie to the even digit.
std::string format_size_mb_gb(std::uint64_t bytes);
// A byte count in one unit whatever its size, rounded the same way: "x.x MB"
// (2^20 bytes) or "x.x GB" (2^30 bytes) with `decimals` digits.
std::string format_mb(std::uint64_t bytes, int decimals = 1);
std::string format_gb(std::uint64_t bytes, int decimals = 1);

}  // namespace zov::text
