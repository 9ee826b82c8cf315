// Strict JSON reading shared by every record reader.
//
// `parse` accepts exactly one JSON value: no byte-order mark, only space, tab,
// CR and LF around it, well-formed UTF-8 and escapes. Object members keep
// their order and duplicates (the record readers decide what a duplicate
// means). Numbers keep their JSON form: a non-negative integer, a negative
// integer, or a float (anything with a fraction or exponent, or an integer too
// large for 64 bits).
//
// The typed readers answer the one-line messages that the command bridge and
// the settings file report, e.g. "invalid type: string \"1\", expected u32",
// "invalid value: integer `-1`, expected u64", "missing field `x`",
// "duplicate field `x`", "invalid length 12, expected struct X with 15 elements".
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace zov::json {

struct Value {
  enum class Kind { Null, Bool, PosInt, NegInt, Float, String, Array, Object };
  // Declared here and defaulted in the source: a member vector of pairs
  // holding the still incomplete Value would otherwise be instantiated too
  // early by clang (the fuzz builds) with libstdc++'s constexpr vector.
  Value();
  explicit Value(Kind k);
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t pos_int = 0;  // Kind::PosInt
  std::int64_t neg_int = 0;   // Kind::NegInt (always < 0)
  double number = 0;          // Kind::Float
  std::string string;
  std::vector<Value> items;                            // Kind::Array
  std::vector<std::pair<std::string, Value>> members;  // Kind::Object, in document order

  bool is_null() const { return kind == Kind::Null; }
  // Last member with this key (how a JSON object map keeps duplicates), or null.
  const Value* find(std::string_view key) const;
};

Result<Value> parse(std::string_view text);

// "string \"1\"", "integer `-1`", "floating point `1.5`", "boolean `true`",
// "null", "sequence", "map": how a value is named in a type mismatch.
std::string describe(const Value& v);
std::string invalid_type(const Value& v, std::string_view expected);

Result<bool> read_bool(const Value& v);
Result<std::string> read_string(const Value& v);
Result<std::optional<std::string>> read_optional_string(const Value& v);
Result<std::vector<std::string>> read_string_list(const Value& v);
Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view type_name);
Result<std::int64_t> read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view type_name);

template <class T>
Result<T> read_uint(const Value& v);
template <>
inline Result<std::uint8_t> read_uint<std::uint8_t>(const Value& v) {
  auto r = read_unsigned(v, 0xFF, "u8");
  if (!r) return fail(r.error());
  return static_cast<std::uint8_t>(r.value());
}
template <>
inline Result<std::uint16_t> read_uint<std::uint16_t>(const Value& v) {
  auto r = read_unsigned(v, 0xFFFF, "u16");
  if (!r) return fail(r.error());
  return static_cast<std::uint16_t>(r.value());
}
template <>
inline Result<std::uint32_t> read_uint<std::uint32_t>(const Value& v) {
  auto r = read_unsigned(v, 0xFFFFFFFFu, "u32");
  if (!r) return fail(r.error());
  return static_cast<std::uint32_t>(r.value());
}
template <>
inline Result<std::uint64_t> read_uint<std::uint64_t>(const Value& v) {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// The shape of a record: its name for messages and its fields in
// declaration order. Fields at or after `min_array_len` may be left out of
// the array form (they keep the caller's defaults).
struct RecordShape {
  std::string_view name;  // "AppSettings"
  std::span<const std::string_view> keys;
  std::span<const bool> required;  // per key: missing from an object is an error
  std::size_t min_array_len;       // elements the array form must have at least
  // Per key: declared with a default, so an array that ends before it has
  // it filled in. Empty: none is (the position of a short array's first
  // missing field is then the array's length).
  std::span<const bool> defaulted = {};
};

// Reads a record given as an object (keys matched exactly, unknown keys
// skipped, a known key given twice refused) or as an array (by position, at
// most keys.size() elements). `read_field(index, value)` reads one field into
// the caller's record and answers an error message or nothing. Errors come in
// document order, as a streaming reader finds them.
using FieldReader = std::function<std::optional<std::string>(std::size_t index, const Value& value)>;
Status read_record(const Value& v, const RecordShape& shape, const FieldReader& read_field);

}  // namespace zov::json
