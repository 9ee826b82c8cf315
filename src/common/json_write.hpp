// JSON writing. Records are built as nlohmann::ordered_json (keys stay in
// declaration order) and written here: compact for answers and events, two
// spaces of indent for the settings file. Invalid UTF-8 in a text becomes
// U+FFFD instead of throwing; a non-finite number is written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zov::json {

using Json = nlohmann::ordered_json;

std::string dump_compact(const Json& value);
std::string dump_pretty(const Json& value);

// A 32-bit float in the shortest form that reads back as the same float
// (12.3f is written 12.3). Not finite: null.
Json f32(float value);
// A 64-bit float; not finite: null.
Json f64(double value);

// Absent optionals are written as null.
template <class T>
Json opt(const std::optional<T>& value) {
  if (!value) return nullptr;
  return Json(*value);
}
inline Json opt_f32(const std::optional<float>& value) { return value ? f32(*value) : Json(nullptr); }

// Shortest round-trip decimal text of a float without exponent; an integral
// value has no decimal point ("3", "0.5", "12.3", "100000000000000000000").
std::string f32_plain_text(float value);
std::string f64_plain_text(double value);

}  // namespace zov::json
