// Values shared across the program; each lives here once.
#pragma once

#include <string_view>

namespace zov {

// The program's own version: the application context, the update check and
// the initial update status all read it.
inline constexpr std::string_view kAppVersion = "1.3.1";

// The manifest URL of the default update endpoint.
inline constexpr std::string_view kDefaultUpdateServerUrl = "https://updates.zov-avoduz.example/latest.json";

// The first DNS resolver that the network diagnosis probes (port 53); the
// repair tab names it in the card of that action.
inline constexpr std::string_view kNetDiagPrimaryResolver = "1.1.1.1";

}  // namespace zov
