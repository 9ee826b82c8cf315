// Where WMI has no counterpart on this host, queries are answered by
// providers: one function per (namespace, class) that produces the class's
// instances as typed rows. The client parses the WQL, calls the provider,
// filters by the WHERE clause and keeps the selected properties.
//
// Namespaces and classes compare ignoring ASCII case, as WMI compares them.
// Known namespaces: ROOT\CIMV2, ROOT\CIMV2\Security\MicrosoftTpm,
// ROOT\Microsoft\Windows\Defender, ROOT\StandardCimv2,
// ROOT\Microsoft\Windows\Storage, ROOT\WMI. Any other namespace fails to
// connect; a known namespace without a provider for the class answers no rows.
#pragma once

#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/wmi.hpp"

namespace zov::platform {

// Produces every instance of the class, each row with all its properties
// (names spelled as WMI spells them). Called on the querying thread, outside
// any lock, so it may read files; it must not throw (a throw answers as a
// query failure). A provider that cannot read its source answers no rows.
using WmiProvider = std::function<std::vector<WmiRow>()>;

// Adds or replaces the provider for `cls` in `ns`. Answers false (and
// registers nothing) when `ns` is not a known namespace. Thread-safe.
bool register_wmi_provider(std::string_view ns, std::string_view cls, WmiProvider provider);

// Removes the provider for `cls` in `ns`, if any (tests use this to clean up).
void unregister_wmi_provider(std::string_view ns, std::string_view cls);

// True when `ns` names one of the known namespaces (ignoring ASCII case).
bool is_known_wmi_namespace(std::string_view ns);

// Answers one query from the providers: an unknown namespace fails at the
// Connect stage, malformed WQL (see platform/linux/wmi/wql.hpp) or a throwing provider
// at the Query stage. The WMI client of builds without WMI.
std::variant<std::vector<WmiRow>, WmiError> query_wmi_providers(std::string_view ns, std::string_view wql);

}  // namespace zov::platform
