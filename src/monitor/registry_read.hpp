// Reading one registry value as text or as a number, for the few places that
// need a single value rather than the Run-key enumeration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win_native/win_native.hpp"

namespace zov::monitor {

// REG_SZ and REG_EXPAND_SZ as stored (trailing NULs dropped, unpaired
// surrogates as U+FFFD); REG_DWORD and REG_QWORD in decimal. None when the key
// or value cannot be read or has another type.
std::optional<std::string> reg_read_text(win_native::RegistryRoot root, std::string_view subkey,
                                         std::string_view value_name);

}  // namespace zov::monitor
