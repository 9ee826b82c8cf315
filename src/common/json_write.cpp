#include "common/json_write.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zov::json {

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Json f32(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shortest decimal of the float, read back as a double, is a double whose
  // own shortest form is that same decimal; nlohmann then writes it unchanged.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  double widened = 0;
  std::from_chars(buf, res.ptr, widened);
  return Json(widened);
}

Json f64(double value) {
  if (!std::isfinite(value)) return nullptr;
  return Json(value);
}

namespace {

// Expands a shortest scientific form ("1.23e+05") into plain decimal text.
std::string expand_scientific(std::string_view sci) {
  std::string out;
  std::size_t i = 0;
  if (!sci.empty() && sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  int exp = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  // value = 0.digits * 10^(exp + 1)
  const int point = exp + 1;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

template <class F>
std::string plain_text(F value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return expand_scientific(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

}  // namespace

std::string f32_plain_text(float value) { return plain_text(value); }

std::string f64_plain_text(double value) { return plain_text(value); }

}  // namespace zov::json
