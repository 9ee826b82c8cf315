// Records declared once. A record type lists its fields in one table (key,
// member, required or defaulted); that table gives both the writer (keys in
// declaration order, absent optionals as null, non-finite numbers as null,
// 32-bit floats in their shortest form, 64-bit integers exact) and the strict
// reader (object and array forms, the serde-style messages of json_read).
//
//   struct DriveInfo {
//     std::string name;
//     std::uint64_t total_bytes = 0;
//     static constexpr auto fields() {
//       using R = DriveInfo;
//       return rec::table("DriveInfo", rec::field("name", &R::name),
//                         rec::field("totalBytes", &R::total_bytes));
//     }
//   };
//   json::Json j = rec::write(drive);
//   Result<DriveInfo> d = rec::read<DriveInfo>(value);
//
// The number kind follows the member's type: std::uint8_t … std::uint64_t and
// the signed widths are read with their range ("expected u32"), `float` is
// written shortest, `double` as is. A std::optional member may be left out
// of an object (it reads as absent); every other field is required unless it
// is declared with rec::defaulted, which keeps the value of the record's
// read defaults (`static R read_defaults()` when the type has one, else R{}).
//
// A record whose fields must also agree with a table or with each other
// declares `static std::optional<std::string> check(const R&)`: a message
// refuses the record once it has been read, as a type error would.
//
// A value type with its own form (an enum written as text, say) specialises
// rec::Codec<T> with `write`, `read` and `kind`; an array form also says
// `describe` (its elements' kinds), a text enum `values`.
//
// rec::describe<T>(catalog) puts the tables of T and of every record T holds
// into a Catalog: what the front end checks its own declarations against.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/result.hpp"

namespace zov::rec {

// Optional: a std::optional member, absent from an object means none, but
// it holds its place in the array form. Defaulted: may be left out of both.
enum class Presence { Required, Optional, Defaulted };

template <class R, class M>
struct Field {
  using Record = R;
  using Member = M;
  std::string_view key;
  M R::*member;
  Presence presence;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

// A required field (an optional member is never required).
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member, is_optional_v<M> ? Presence::Optional : Presence::Required};
}
// A field that may be left out: it keeps the read defaults' value.
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member) {
  return {key, member, Presence::Defaulted};
}

template <class... F>
struct Table {
  std::string_view name;
  std::tuple<F...> fields;
  static constexpr std::size_t size = sizeof...(F);
};

template <class... F>
constexpr Table<F...> table(std::string_view name, F... fields) {
  return Table<F...>{name, std::tuple<F...>{fields...}};
}

// A type with a field table.
template <class T>
concept HasFields = requires { T::fields(); };

template <class T>
struct Codec;

// Writes any value that has a codec.
template <class T>
json::Json write(const T& value) {
  return Codec<T>::write(value);
}

// Reads any value that has a codec; the message is the reader's one line.
template <class T>
Result<T> read(const json::Value& value) {
  return Codec<T>::read(value);
}

// The kind of a value as the exported command list names it: "string",
// "bool", "u32", "f32", "string?", "string[]", "AppSettings", ...
template <class T>
std::string kind() {
  return Codec<T>::kind();
}

namespace detail {

template <class R>
R read_defaults() {
  if constexpr (requires { R::read_defaults(); })
    return R::read_defaults();
  else
    return R{};
}

template <class R, std::size_t... I>
json::RecordShape shape_of(std::index_sequence<I...>) {
  static constexpr auto tbl = R::fields();
  static constexpr std::array<std::string_view, sizeof...(I)> keys{std::get<I>(tbl.fields).key...};
  static constexpr std::array<bool, sizeof...(I)> required{
      (std::get<I>(tbl.fields).presence == Presence::Required)...};
  static constexpr std::array<bool, sizeof...(I)> defaulted{
      (std::get<I>(tbl.fields).presence == Presence::Defaulted)...};
  std::size_t min_len = 0;
  for (std::size_t i = 0; i < required.size(); ++i)
    if (required[i]) min_len = i + 1;
  return json::RecordShape{tbl.name, keys, required, min_len, defaulted};
}

template <class R>
const json::RecordShape& shape() {
  static const json::RecordShape s =
      shape_of<R>(std::make_index_sequence<std::tuple_size_v<decltype(R::fields().fields)>>{});
  return s;
}

template <class R, std::size_t... I>
std::optional<std::string> read_field_at(R& record, std::size_t index, const json::Value& v,
                                         std::index_sequence<I...>) {
  static constexpr auto tbl = R::fields();
  std::optional<std::string> err;
  auto one = [&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    auto r = Codec<M>::read(v);
    if (!r)
      err = r.error();
    else
      record.*(f.member) = std::move(r).value();
  };
  ((index == I ? (one(std::get<I>(tbl.fields)), 0) : 0), ...);
  return err;
}

}  // namespace detail

// The record's shape for json::read_record (its name, keys, required flags).
template <HasFields R>
const json::RecordShape& shape() {
  return detail::shape<R>();
}

// Calls fn(key, member value) for every field, in declaration order.
template <HasFields R, class Fn>
void for_each_field(const R& record, Fn&& fn) {
  static constexpr auto tbl = R::fields();
  std::apply([&](const auto&... f) { (fn(f.key, record.*(f.member)), ...); }, tbl.fields);
}

// Calls fn(field) for every field declaration, in order.
template <HasFields R, class Fn>
void for_each_declaration(Fn&& fn) {
  static constexpr auto tbl = R::fields();
  std::apply([&](const auto&... f) { (fn(f), ...); }, tbl.fields);
}

// What a table says, for the exported list: a field's key, kind (as
// rec::kind names it), presence and, for a text enum, its texts.
struct FieldInfo {
  std::string key;
  std::string kind;
  Presence presence = Presence::Required;
  std::vector<std::string> values;
  bool operator==(const FieldInfo&) const = default;
};

// A record written as an object (fields) or as an array (element kinds).
struct RecordInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<std::string> elements;
  bool operator==(const RecordInfo&) const = default;
};

// The records a set of commands reads and writes, by name. Two different
// tables under one name are kept as a clash: the front end could not tell
// them apart.
class Catalog {
 public:
  // False when the name is there already (the first table stays).
  bool add(RecordInfo info);
  const std::map<std::string, RecordInfo, std::less<>>& records() const { return records_; }
  const std::vector<std::string>& clashes() const { return clashes_; }

 private:
  std::map<std::string, RecordInfo, std::less<>> records_;
  std::vector<std::string> clashes_;
};

// Puts T's table and the tables of the records it holds into the catalog.
template <class T>
void describe(Catalog& catalog) {
  if constexpr (requires { Codec<T>::describe(catalog); }) Codec<T>::describe(catalog);
}

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// The texts of a text enum, through optionals and lists.
template <class T>
std::vector<std::string> text_values() {
  if constexpr (is_optional_v<T>) {
    return text_values<typename T::value_type>();
  } else if constexpr (is_vector<T>::value) {
    return text_values<typename T::value_type>();
  } else if constexpr (requires { Codec<T>::values(); }) {
    std::vector<std::string> out;
    for (std::string_view v : Codec<T>::values()) out.emplace_back(v);
    return out;
  } else {
    return {};
  }
}

}  // namespace detail

// The codecs of the value types.

template <>
struct Codec<bool> {
  static json::Json write(bool v) { return json::Json(v); }
  static Result<bool> read(const json::Value& v) { return json::read_bool(v); }
  static std::string kind() { return "bool"; }
};

template <>
struct Codec<std::string> {
  static json::Json write(const std::string& v) { return json::Json(v); }
  static Result<std::string> read(const json::Value& v) { return json::read_string(v); }
  static std::string kind() { return "string"; }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  static constexpr std::string_view name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
      case 1: return s ? "i8" : "u8";
      case 2: return s ? "i16" : "u16";
      case 4: return s ? "i32" : "u32";
      default: return s ? "i64" : "u64";
    }
  }
  static json::Json write(T v) { return json::Json(v); }
  static Result<T> read(const json::Value& v) {
    if constexpr (std::is_signed_v<T>) {
      auto r = json::read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), name());
      if (!r) return fail(r.error());
      return static_cast<T>(r.value());
    } else {
      auto r = json::read_unsigned(v, std::numeric_limits<T>::max(), name());
      if (!r) return fail(r.error());
      return static_cast<T>(r.value());
    }
  }
  static std::string kind() { return std::string(name()); }
};

Result<double> read_number(const json::Value& v, std::string_view type_name);

template <>
struct Codec<float> {
  static json::Json write(float v) { return json::f32(v); }
  static Result<float> read(const json::Value& v) {
    auto r = read_number(v, "f32");
    if (!r) return fail(r.error());
    return static_cast<float>(r.value());
  }
  static std::string kind() { return "f32"; }
};

template <>
struct Codec<double> {
  static json::Json write(double v) { return json::f64(v); }
  static Result<double> read(const json::Value& v) { return read_number(v, "f64"); }
  static std::string kind() { return "f64"; }
};

// Absent is written as null; null reads as absent.
template <class T>
struct Codec<std::optional<T>> {
  static json::Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : json::Json(nullptr); }
  static Result<std::optional<T>> read(const json::Value& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = Codec<T>::read(v);
    if (!r) return fail(r.error());
    return std::optional<T>(std::move(r).value());
  }
  static std::string kind() { return Codec<T>::kind() + "?"; }
  static void describe(Catalog& catalog) { rec::describe<T>(catalog); }
};

template <class T>
struct Codec<std::vector<T>> {
  static json::Json write(const std::vector<T>& list) {
    json::Json out = json::Json::array();
    for (const auto& item : list) out.push_back(Codec<T>::write(item));
    return out;
  }
  static Result<std::vector<T>> read(const json::Value& v) {
    if (v.kind != json::Value::Kind::Array) return fail(json::invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
      auto r = Codec<T>::read(item);
      if (!r) return fail(r.error());
      out.push_back(std::move(r).value());
    }
    return out;
  }
  static std::string kind() { return Codec<T>::kind() + "[]"; }
  static void describe(Catalog& catalog) { rec::describe<T>(catalog); }
};

// Success without a value answers null.
template <>
struct Codec<Unit> {
  static json::Json write(const Unit&) { return json::Json(nullptr); }
  static Result<Unit> read(const json::Value&) { return Unit{}; }
  static std::string kind() { return "null"; }
};

// A JSON value passed through as it is (written only).
template <>
struct Codec<json::Json> {
  static json::Json write(const json::Json& v) { return v; }
  static std::string kind() { return "json"; }
};

// Records: an object in declaration order; read from an object or an array.
template <HasFields R>
struct Codec<R> {
  static json::Json write(const R& record) {
    json::Json out = json::Json::object();
    for_each_field(record, [&](std::string_view key, const auto& value) {
      using M = std::decay_t<decltype(value)>;
      out[std::string(key)] = Codec<M>::write(value);
    });
    return out;
  }
  static Result<R> read(const json::Value& v) {
    R record = detail::read_defaults<R>();
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields().fields)>;
    auto st = json::read_record(v, detail::shape<R>(), [&](std::size_t index, const json::Value& value) {
      return detail::read_field_at(record, index, value, std::make_index_sequence<n>{});
    });
    if (!st) return fail(st.error());
    if constexpr (requires { { R::check(record) } -> std::convertible_to<std::optional<std::string>>; }) {
      if (std::optional<std::string> why = R::check(record)) return fail(std::move(*why));
    }
    return record;
  }
  static std::string kind() { return std::string(R::fields().name); }
  static void describe(Catalog& catalog) {
    RecordInfo info{kind(), {}, {}};
    for_each_declaration<R>([&](const auto& f) {
      using M = typename std::decay_t<decltype(f)>::Member;
      info.fields.push_back(FieldInfo{std::string(f.key), rec::kind<M>(), f.presence, detail::text_values<M>()});
    });
    if (!catalog.add(std::move(info))) return;
    for_each_declaration<R>([&](const auto& f) { rec::describe<typename std::decay_t<decltype(f)>::Member>(catalog); });
  }
};

// Compact JSON text of a record (answers, events).
template <class T>
std::string to_text(const T& value) {
  return json::dump_compact(write(value));
}

}  // namespace zov::rec
