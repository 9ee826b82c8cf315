/*
 * Runs WMI queries through the platform's client and finds values in the rows that come back. A
 * failed query becomes one sentence that tells a failed connection from a failed query. The date
 * formatter stands apart and works on text alone.
 */
#include <fmt/format.h>

#include "common/text.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {

Result<std::vector<WmiRow>> wmi_query(std::string_view ns, std::string_view query) {
  auto answer = platform::wmi_client().query(ns, query);
  if (auto* err = std::get_if<platform::WmiError>(&answer)) {
    if (err->stage == platform::WmiError::Stage::Connect)
      return fail(fmt::format("WMI 연결 실패 ({}): {}", ns, err->description));
    return fail(fmt::format("WMI 질의 실패: {}", err->description));
  }
  return std::get<std::vector<WmiRow>>(std::move(answer));
}

const WmiValue* wmi_row_get(const WmiRow& row, std::string_view name) {
  for (const auto& [k, v] : row)
    if (k == name) return &v;
  // A second pass, so an exact name late in the row beats an earlier one differing in case. The
  // pointer leads into row and is valid no longer than it.
  for (const auto& [k, v] : row)
    if (text::iequals_ascii(k, name)) return &v;
  return nullptr;
}

std::optional<std::string> cim_datetime_to_display(std::string_view text_in) {
  const std::string_view t = text::trim(text_in);
  if (t.size() < 12) return std::nullopt;
  for (std::size_t i = 0; i < 12; ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  // Year, seconds and offset are dropped; no time zone conversion is made.
  std::string out;
  out.append(t.substr(4, 2)).push_back('-');
  out.append(t.substr(6, 2)).push_back(' ');
  out.append(t.substr(8, 2)).push_back(':');
  out.append(t.substr(10, 2));
  return out;
}

}  // namespace zov::win_native
