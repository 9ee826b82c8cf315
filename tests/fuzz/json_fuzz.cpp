// libFuzzer target: the strict JSON reader on arbitrary bytes answers a value
// or one error line; a number it accepts is always a finite, set value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_read.hpp"

namespace {

void check(const zov::json::Value& v) {
  using K = zov::json::Value::Kind;
  if (v.kind == K::Float && !std::isfinite(v.number)) std::abort();
  if (v.kind == K::NegInt && v.neg_int >= 0) std::abort();
  (void)zov::json::describe(v);
  for (const auto& item : v.items) check(item);
  for (const auto& [key, member] : v.members) check(member);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = zov::json::parse(text);
  if (!v) {
    if (v.error().empty()) std::abort();
    return 0;
  }
  check(v.value());
  (void)zov::json::read_unsigned(v.value(), 0xFFFFFFFFu, "u32");
  (void)zov::json::read_string_list(v.value());
  return 0;
}
