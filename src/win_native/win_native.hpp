// The Windows access layer: one WMI query with typed access to its values,
// four registry operations, ShellExecute and opening a path in Explorer.
// Stateless; every call opens what it needs and releases it before returning.
// Failures are one Korean sentence carrying the system's code or description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/registry.hpp"
#include "platform/wmi.hpp"

namespace zov::win_native {

using platform::WmiRow;
using platform::WmiValue;

// The hive a registry function works in: the platform's own hive type
// (0 = HKEY_CURRENT_USER, 1 = HKEY_LOCAL_MACHINE).
using RegistryRoot = platform::RegHive;

// WMI. Run on worker threads only.
Result<std::vector<WmiRow>> wmi_query(std::string_view ns, std::string_view query);
// Exact (case-sensitive) name first, then the first name equal ignoring ASCII case.
const WmiValue* wmi_row_get(const WmiRow& row, std::string_view name);

// Converters; never fail: what they cannot convert gives none.
std::optional<double> variant_to_f64(const WmiValue& v);
std::optional<std::int32_t> variant_to_i32(const WmiValue& v);
std::optional<std::uint64_t> variant_to_u64(const WmiValue& v);
std::optional<bool> variant_to_bool(const WmiValue& v);
std::optional<std::string> variant_to_string(const WmiValue& v);
// Lookup and conversion in one step; a missing property gives none.
std::optional<double> row_f64(const WmiRow& row, std::string_view name);
std::optional<std::int32_t> row_i32(const WmiRow& row, std::string_view name);
std::optional<std::uint64_t> row_u64(const WmiRow& row, std::string_view name);
std::optional<bool> row_bool(const WmiRow& row, std::string_view name);
std::optional<std::string> row_string(const WmiRow& row, std::string_view name);

// "20240315083000.000000+540" -> "03-15 08:30"; none unless the trimmed text
// starts with 12 ASCII digits.
std::optional<std::string> cim_datetime_to_display(std::string_view text);

// Registry.
bool reg_value_exists(RegistryRoot root, std::string_view subkey, std::string_view value_name);
Status reg_set_string(RegistryRoot root, std::string_view subkey, std::string_view value_name, std::string_view data);
Status reg_delete_value(RegistryRoot root, std::string_view subkey, std::string_view value_name);
std::vector<std::pair<std::string, std::string>> reg_enum_string_values(RegistryRoot root, std::string_view subkey);
// One value as text: REG_SZ and REG_EXPAND_SZ as stored (trailing NULs
// dropped, unpaired surrogates as U+FFFD); REG_DWORD and REG_QWORD in decimal.
// None when the key or value cannot be read or has another type.
std::optional<std::string> reg_read_text(RegistryRoot root, std::string_view subkey, std::string_view value_name);

// Shell.
Status shell_execute(std::string_view verb, std::string_view file, std::string_view params);
Status open_in_explorer(std::string_view path);

}  // namespace zov::win_native
