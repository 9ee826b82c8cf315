// The five converters from a WMI value to a plain optional; each kind's rule
// is one branch of a visit, and anything not listed gives none.
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "common/json_write.hpp"
#include "common/text.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

// True when T is exactly one of Ts; no conversions are considered, so the groups below are lists
// of exact types.
template <class T, class... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

// The integer kinds are grouped by the check they need. These fit int32 unchanged, so
// variant_to_i32 just casts them, while variant_to_u64 has to test their sign.
template <class T>
constexpr bool is_small_signed = is_one_of<T, std::int8_t, std::int16_t, std::int32_t>;
template <class T>
constexpr bool is_small_unsigned = is_one_of<T, std::uint8_t, std::uint16_t>;
// These two can exceed the int32 range, so variant_to_i32 gives them one shared upper bound.
template <class T>
constexpr bool is_large_unsigned = is_one_of<T, std::uint32_t, std::uint64_t>;
// bool is not in the list. A bool value therefore gives none as f64, i32 or u64, and
// variant_to_bool and variant_to_string treat it in a branch of their own.
template <class T>
constexpr bool is_integer = is_small_signed<T> || std::is_same_v<T, std::int64_t> || is_small_unsigned<T> ||
                            is_large_unsigned<T>;

// The integer readers need this check before from_chars, which would read "12ab" as 12 and report
// success. Empty text is refused too, which covers a lone sign once it has been stripped.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Optional sign, digits with an optional fraction (or a fraction alone), an
// optional exponent: the decimal forms only, no "inf", "nan" or hex.
bool is_decimal_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // "5." and ".5" pass with one digit between them; "+", "." and "-." have none and stop here.
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exp_digits == 0) return false;
  }
  // Unread characters refuse the whole text: "1.5 GB" stops at the blank with i = 3 of 6.
  return i == s.size();
}

std::optional<double> text_to_f64(std::string_view raw) {
  std::string_view s = text::trim(raw);
  // This also guarantees that s is not empty, which the reads of s[0] below rely on.
  if (!is_decimal_float(s)) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);  // from_chars takes no '+'
  double d = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  // from_chars leaves d unchanged on this error, so the result is built from the text. "1e999" has
  // no '-' after its 'e' and becomes infinity; "-1e-999" becomes -0.0.
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: as a decimal reader rounds it, to infinity or zero.
    const auto e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
    const bool negative = s[0] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return d;
}

// The sign is taken off by hand and the digits are read as an unsigned 64-bit magnitude, so both
// ends of the int32 range can be tested before narrowing.
std::optional<std::int32_t> text_to_i32(std::string_view raw) {
  std::string_view s = text::trim(raw);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // With digits alone in s, the failure left is a magnitude above the uint64 range.
  if (r.ec != std::errc()) return std::nullopt;
  if (negative) {
    // The negative side reaches one further: "-2147483648" is accepted, while the same digits
    // without the sign are refused. The negation is done in 64 bits because 2147483648 itself does
    // not fit int32.
    if (magnitude > 2147483648ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::optional<std::uint64_t> text_to_u64(std::string_view raw) {
  std::string_view s = text::trim(raw);
  // A '-' stays in place and fails all_digits, so even "-0" gives none here, although text_to_i32
  // reads it as 0.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

// NaN and the infinities are spelled out before the JSON writers are reached. A float is passed on
// as a float: widened to double, 0.1f would have the digits 0.10000000149011612.
template <class F>
std::string float_text(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if constexpr (std::is_same_v<F, float>)
    return json::f32_plain_text(v);
  else
    return json::f64_plain_text(v);
}

}  // namespace

// Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 becomes
// 9007199254740992.
std::optional<double> variant_to_f64(const WmiValue& value) {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        // The lambda is compiled once per kind and if constexpr drops the branches that do not
        // apply, so a kind with no conversion to double still compiles.
        if constexpr (std::is_same_v<T, std::string>)
          return text_to_f64(x);
        else if constexpr (is_integer<T> || std::is_same_v<T, float> || std::is_same_v<T, double>)
          return static_cast<double>(x);
        else
          return std::nullopt;
      },
      value.v);
}

// A float or double gives none even when it is whole, such as 3.0. Integers are range-checked, so
// a value is never wrapped or clamped.
std::optional<std::int32_t> variant_to_i32(const WmiValue& value) {
  return std::visit(
      [](const auto& x) -> std::optional<std::int32_t> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>)
          return text_to_i32(x);
        else if constexpr (is_small_signed<T> || is_small_unsigned<T>)
          return static_cast<std::int32_t>(x);
        else if constexpr (std::is_same_v<T, std::int64_t>) {
          if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
          return static_cast<std::int32_t>(x);
        } else if constexpr (is_large_unsigned<T>) {
          // x is widened to the unsigned 64-bit literal, so the comparison is exact: 2147483647
          // passes, 2147483648 gives none.
          if (x >= 2147483648ull) return std::nullopt;
          return static_cast<std::int32_t>(x);
        } else
          return std::nullopt;
      },
      value.v);
}

std::optional<std::uint64_t> variant_to_u64(const WmiValue& value) {
  return std::visit(
      [](const auto& x) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>)
          return text_to_u64(x);
        else if constexpr (is_small_signed<T> || std::is_same_v<T, std::int64_t>) {
          // The sign must be tested before the cast, which would turn -1 into
          // 18446744073709551615.
          if (x < 0) return std::nullopt;
          return static_cast<std::uint64_t>(x);
        } else if constexpr (is_small_unsigned<T> || is_large_unsigned<T>)
          return static_cast<std::uint64_t>(x);
        else
          return std::nullopt;
      },
      value.v);
}

std::optional<bool> variant_to_bool(const WmiValue& value) {
  return std::visit(
      [](const auto& x) -> std::optional<bool> {
        using T = std::decay_t<decltype(x)>;
        // Text is stricter than a number here: "2" gives none, while the integer 2 is true through
        // x != 0. Floating-point values give none.
        if constexpr (std::is_same_v<T, std::string>) {
          const auto s = text::trim(x);
          if (s == "1" || text::iequals_ascii(s, "true")) return true;
          if (s == "0" || text::iequals_ascii(s, "false")) return false;
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, bool>)
          return x;
        else if constexpr (is_integer<T>)
          return x != 0;
        else
          return std::nullopt;
      },
      value.v);
}

std::optional<std::string> variant_to_string(const WmiValue& value) {
  return std::visit(
      [](const auto& x) -> std::optional<std::string> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          const auto s = text::trim(x);
          // A blank string counts as no value, so through row_string it looks the same as a
          // missing property.
          if (s.empty()) return std::nullopt;
          return std::string(s);
        } else if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (is_integer<T>)
          // Widened first: an 8-bit value must print as a number, not a character.
          return std::to_string(static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(x));
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return float_text(x);
        else
          return std::nullopt;
      },
      value.v);
}

// This and the four functions below share one pattern. v points into row, but the answer is a
// value of its own and may outlive the row. None can mean either a missing property or a value
// that did not convert.
std::optional<double> row_f64(const WmiRow& row, std::string_view name) {
  const auto* v = wmi_row_get(row, name);
  return v ? variant_to_f64(*v) : std::nullopt;
}
std::optional<std::int32_t> row_i32(const WmiRow& row, std::string_view name) {
  const auto* v = wmi_row_get(row, name);
  return v ? variant_to_i32(*v) : std::nullopt;
}
std::optional<std::uint64_t> row_u64(const WmiRow& row, std::string_view name) {
  const auto* v = wmi_row_get(row, name);
  return v ? variant_to_u64(*v) : std::nullopt;
}
std::optional<bool> row_bool(const WmiRow& row, std::string_view name) {
  const auto* v = wmi_row_get(row, name);
  return v ? variant_to_bool(*v) : std::nullopt;
}
std::optional<std::string> row_string(const WmiRow& row, std::string_view name) {
  const auto* v = wmi_row_get(row, name);
  return v ? variant_to_string(*v) : std::nullopt;
}

}  // namespace zov::win_native
