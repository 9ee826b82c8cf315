// Values shared across the program; each lives here once.
#pragma once

#include <string_view>

namespace zov {

// The program's own version: the application context, the update check and
// the initial update status all read it.
inline constexpr std::string_view kAppVersion = "1.3.1";

// The manifest URL of the default update endpoint.
inline constexpr std::string_view kDefaultUpdateServerUrl = "https://updates.zov-avoduz.example/latest.json";

}  // namespace zov
