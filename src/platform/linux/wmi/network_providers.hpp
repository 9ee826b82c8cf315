// Win32_IP4RouteTable (ROOT\CIMV2) answered from the kernel's IPv4 routing
// table, /proc/net/route: one row per route with Destination, Mask and NextHop
// as dotted quads, Metric1 and InterfaceIndex. A route without a gateway (on
// the link) has NextHop 0.0.0.0, as on Windows.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/wmi.hpp"

namespace zov::platform {

// The rows of a /proc/net/route text (its header line first); malformed
// lines are skipped.
std::vector<WmiRow> ip4_route_rows(std::string_view route_table);

// Registers the provider over the file `route_file` (replacing an earlier one).
void register_network_wmi_providers(const std::filesystem::path& route_file = "/proc/net/route");

}  // namespace zov::platform
