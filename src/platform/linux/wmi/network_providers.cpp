/*
 * Turns the kernel's IPv4 routing table text into typed rows and registers that conversion as the
 * provider of the route class. Each query reads the route file again, splits it into lines and
 * fields, decodes the numbers and drops lines that fail to decode or whose route is not up.
 * Interface numbers come from sysfs, through a cache that lives for one conversion only.
 */
#include "platform/linux/wmi/network_providers.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "platform/linux/proc_text.hpp"
#include "platform/linux/wmi/providers.hpp"

namespace zov::platform {
namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave i at the end with nothing collected, so no empty field is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The table prints each address as the hex of the 32-bit word in host
// (little-endian) order: "0102A8C0" is 192.168.2.1.
std::optional<std::string> dotted(std::string_view hex) {
  if (hex.size() != 8) return std::nullopt;
  const auto v = text::parse_digits(hex, 16, 0xFFFFFFFFull);
  if (!v) return std::nullopt;
  return fmt::format("{}.{}.{}.{}", *v & 0xFF, (*v >> 8) & 0xFF, (*v >> 16) & 0xFF, (*v >> 24) & 0xFF);
}

// The interface numbers, as /sys/class/net/<name>/ifindex gives them; 0 when unknown.
std::int32_t interface_index(std::string_view name, std::map<std::string, std::int32_t, std::less<>>& known) {
  if (auto it = known.find(name); it != known.end()) return it->second;
  std::int32_t index = 0;
  if (auto line = linux_detail::read_first_line(fmt::format("/sys/class/net/{}/ifindex", name)))
    if (auto v = text::parse_digits(*line, 10, INT32_MAX)) index = static_cast<std::int32_t>(*v);
  // A failed lookup is stored as 0 too, so each interface costs at most one file read however many
  // routes use it.
  known.emplace(std::string(name), index);
  return index;
}

}  // namespace

std::vector<WmiRow> ip4_route_rows(std::string_view table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  constexpr std::uint64_t kRouteUp = 0x1;
  std::map<std::string, std::int32_t, std::less<>> indexes;
  std::vector<WmiRow> rows;
  bool header = true;
  for (std::string_view rest = table; !rest.empty();) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    // The last line may lack its newline; rest then becomes empty, which ends the loop.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (header) {
      header = false;
      continue;
    }
    const auto f = fields_of(line);
    // The mask, at index 7, is the last field used, so eight fields are enough.
    if (f.size() < 8) continue;
    const auto destination = dotted(f[1]);
    const auto gateway = dotted(f[2]);
    const auto mask = dotted(f[7]);
    const auto flags = text::parse_digits(f[3], 16, 0xFFFF);
    const auto metric = text::parse_digits(f[6], 10, INT32_MAX);
    // Flags are hex with bit 0 meaning up: "0003" passes, "0002" is dropped.
    if (!destination || !gateway || !mask || !flags || !metric || !(*flags & kRouteUp)) continue;
    WmiRow row;
    row.emplace_back("Destination", WmiValue(*destination));
    row.emplace_back("Mask", WmiValue(*mask));
    row.emplace_back("NextHop", WmiValue(*gateway));
    row.emplace_back("Metric1", WmiValue(static_cast<std::int32_t>(*metric)));
    // An interface whose number can't be read still gets its row, with index 0.
    row.emplace_back("InterfaceIndex", WmiValue(interface_index(f[0], indexes)));
    rows.push_back(std::move(row));
  }
  return rows;
}

void register_network_wmi_providers(const std::filesystem::path& route_file) {
  // The lambda holds its own copy of the path, since it runs long after this call returns. An
  // unreadable file answers no rows, not an error.
  register_wmi_provider("ROOT\\CIMV2", "Win32_IP4RouteTable", [route_file] {
    const auto text = linux_detail::read_text_file(route_file.string());
    return text ? ip4_route_rows(*text) : std::vector<WmiRow>{};
  });
}

}  // namespace zov::platform
