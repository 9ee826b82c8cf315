// A WMI client: one WQL query in a namespace, rows of typed property values.
// On Windows this is COM (IWbemLocator); elsewhere providers per
// (namespace, class) answer the queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

struct WmiValue;
using WmiArray = std::vector<WmiValue>;
struct WmiEmpty {};
struct WmiNull {};
struct WmiObject {};  // an embedded object or other reference

// One property value, in the kinds a VARIANT carries.
struct WmiValue {
  using Variant = std::variant<WmiEmpty, WmiNull, std::string, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                               float, double, bool, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t,
                               std::shared_ptr<WmiArray>, WmiObject>;
  Variant v;

  WmiValue() = default;
  template <class T>
  WmiValue(T x) : v(std::move(x)) {}
  WmiValue(const char* s) : v(std::string(s)) {}
};

// One row: property name (as WMI reports it) to value, in WMI's order.
using WmiRow = std::vector<std::pair<std::string, WmiValue>>;

struct WmiError {
  enum class Stage { Connect, Query } stage;
  std::string description;  // the client's own words
};

class WmiClient {
 public:
  virtual ~WmiClient() = default;
  // Connects to `ns` (e.g. "ROOT\\CIMV2"), runs `wql`, collects every row.
  virtual std::variant<std::vector<WmiRow>, WmiError> query(std::string_view ns, std::string_view wql) = 0;
};

WmiClient& wmi_client();
// As set_registry_for_tests: answers the replacement that was in place.
WmiClient* set_wmi_client_for_tests(WmiClient* replacement);

}  // namespace zov::platform
