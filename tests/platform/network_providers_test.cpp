/*
 * Feeds a routing table in the kernel's text format to the code that turns it into WMI rows, first
 * directly and then through a WMI query. The direct test checks address decoding and which lines
 * are dropped; the second registers a provider over a scratch file, so the query's filter and a
 * missing file are covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/linux/wmi/network_providers.hpp"
#include "platform/linux/wmi/providers.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

// As the kernel prints it: tab-separated, padded with trailing blanks.
constexpr std::string_view kRouteTable =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT          \n"
    "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0                \n"
    "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0                \n"
    "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0                \n"
    "tun0\t00000000\t0200000A\t0002\t0\t0\t1\t00000000\t0\t0\t0                \n"  // down: not a route
    "bad\t0000000\t0100000A\t0003\t0\t0\t1\t00000000\t0\t0\t0\n"                     // short address
    "bad\t00000000\t0100000A\t0003\t0\t0\tx\t00000000\t0\t0\t0\n"                    // metric not a number
    "short line\n";

std::string text_of(const WmiRow& row, std::string_view key) {
  for (const auto& [k, v] : row)
    if (k == key) {
      if (auto s = std::get_if<std::string>(&v.v)) return *s;
      if (auto i = std::get_if<std::int32_t>(&v.v)) return std::to_string(*i);
    }
  return "<none>";
}

TEST(Ip4RouteRows, AddressesInHostOrderAndOnlyRoutesThatAreUp) {
  const auto rows = ip4_route_rows(kRouteTable);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(text_of(rows[0], "Destination"), "0.0.0.0");
  // The hexadecimal text holds the address with its first byte last: 0102A8C0 read from the end is
  // C0 A8 02 01, or 192.168.2.1.
  EXPECT_EQ(text_of(rows[0], "NextHop"), "192.168.2.1");
  EXPECT_EQ(text_of(rows[0], "Metric1"), "600");
  EXPECT_EQ(text_of(rows[1], "NextHop"), "10.0.0.1");
  EXPECT_EQ(text_of(rows[2], "Destination"), "10.0.0.0");
  EXPECT_EQ(text_of(rows[2], "Mask"), "255.255.255.0");
  EXPECT_EQ(text_of(rows[2], "NextHop"), "0.0.0.0");
  EXPECT_TRUE(ip4_route_rows("").empty());
  EXPECT_TRUE(ip4_route_rows("Iface\tDestination\n").empty());
}

// The network check's own query over a routing table file: the default routes alone.
TEST(Ip4RouteRows, TheDefaultGatewayThroughTheWmiQuery) {
  test::TempDir scratch;
  const auto file = scratch.path() / "route";
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // the query reads it.
  std::ofstream(file) << kRouteTable;
  register_network_wmi_providers(file);
  auto r = query_wmi_providers("ROOT\\CIMV2",
                               "SELECT NextHop, Metric1 FROM Win32_IP4RouteTable WHERE Destination = '0.0.0.0'");
  ASSERT_TRUE(std::holds_alternative<std::vector<WmiRow>>(r));
  const auto& rows = std::get<std::vector<WmiRow>>(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text_of(rows[0], "NextHop"), "192.168.2.1");
  EXPECT_EQ(text_of(rows[1], "NextHop"), "10.0.0.1");
  EXPECT_EQ(text_of(rows[1], "Metric1"), "100");

  // Registering again replaces the earlier source, and a file that does not exist gives an empty
  // result, not an error.
  register_network_wmi_providers(scratch.path() / "missing");
  r = query_wmi_providers("ROOT\\CIMV2", "SELECT NextHop FROM Win32_IP4RouteTable");
  ASSERT_TRUE(std::holds_alternative<std::vector<WmiRow>>(r));
  EXPECT_TRUE(std::get<std::vector<WmiRow>>(r).empty());
  // Providers are shared by the whole process, so the default source is put back for tests that
  // run later.
  register_network_wmi_providers();
}

}  // namespace
}  // namespace zov::platform
