/*
 * Keeps a process-wide table of row-producing functions keyed by namespace and class, and answers
 * WQL queries from it. A query passes through the namespace check, the parser, the table lookup,
 * the provider call, the WHERE filter and finally the projection, stopping at the first failure.
 * Registration, removal and lookup build their keys the same way and take the same mutex.
 */
#include "platform/linux/wmi/providers.hpp"

#include <array>
#include <map>
#include <mutex>

#include "common/text.hpp"
#include "platform/linux/wmi/wql.hpp"

namespace zov::platform {
namespace {

constexpr std::array<std::string_view, 6> kKnownNamespaces = {
    "ROOT\\CIMV2",
    "ROOT\\CIMV2\\Security\\MicrosoftTpm",
    "ROOT\\Microsoft\\Windows\\Defender",
    "ROOT\\StandardCimv2",
    "ROOT\\Microsoft\\Windows\\Storage",
    "ROOT\\WMI",
};

// WMI accepts "root/cimv2" as well as "ROOT\\CIMV2".
std::string namespace_key(std::string_view ns) {
  std::string out = text::ascii_lower(ns);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// Hold mu for every access to providers; the keys come from namespace_key and ascii_lower, so a
// lookup with any other spelling would miss.
struct Table {
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, WmiProvider> providers;  // keys lower-cased
};

Table& table() {
  static Table* t = new Table;  // outlives every thread that might still query
  return *t;
}

}  // namespace

bool is_known_wmi_namespace(std::string_view ns) {
  const auto key = namespace_key(ns);
  for (auto known : kKnownNamespaces)
    if (namespace_key(known) == key) return true;
  return false;
}

bool register_wmi_provider(std::string_view ns, std::string_view cls, WmiProvider provider) {
  // An empty function is refused as well, which lets the query treat an empty provider as "not
  // registered".
  if (!is_known_wmi_namespace(ns) || !provider) return false;
  auto key = std::make_pair(namespace_key(ns), text::ascii_lower(cls));
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.providers[std::move(key)] = std::move(provider);
  return true;
}

void unregister_wmi_provider(std::string_view ns, std::string_view cls) {
  auto key = std::make_pair(namespace_key(ns), text::ascii_lower(cls));
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.providers.erase(key);
}

std::variant<std::vector<WmiRow>, WmiError> query_wmi_providers(std::string_view ns, std::string_view wql) {
  // Checked before parsing, so a query wrong in both respects reports the Connect stage.
  if (!is_known_wmi_namespace(ns))
    return WmiError{WmiError::Stage::Connect, "잘못된 네임스페이스입니다 (WBEM_E_INVALID_NAMESPACE 0x8004100E)"};
  auto parsed = parse_wql(wql);
  if (!parsed)
    return WmiError{WmiError::Stage::Query, "잘못된 질의입니다 (WBEM_E_INVALID_QUERY 0x80041017): " + parsed.error()};
  const WqlQuery& q = parsed.value();

  WmiProvider provider;
  {
    auto& t = table();
    std::lock_guard lock(t.mu);
    auto it = t.providers.find({namespace_key(ns), text::ascii_lower(q.class_name)});
    // Copied out so that the call below runs without the lock: a slow provider holds up no other
    // query, one that registers or queries itself can't deadlock, and removal in the meantime
    // doesn't destroy the function being run.
    if (it != t.providers.end()) provider = it->second;
  }
  if (!provider) return std::vector<WmiRow>{};

  std::vector<WmiRow> instances;
  try {
    instances = provider();
  } catch (const std::exception& e) {
    return WmiError{WmiError::Stage::Query, std::string("공급자 오류 (WBEM_E_PROVIDER_FAILURE 0x80041004): ") + e.what()};
  } catch (...) {
    return WmiError{WmiError::Stage::Query, "공급자 오류 (WBEM_E_PROVIDER_FAILURE 0x80041004)"};
  }
  std::vector<WmiRow> rows;
  for (const auto& row : instances)
    if (wql_matches(q, row)) rows.push_back(wql_project(q, row));
  return rows;
}

}  // namespace zov::platform
