// The part of WQL that the program's queries use, parsed and evaluated over
// provider rows: SELECT * | Prop[, Prop...] FROM Class [WHERE cond [AND cond...]],
// each cond `Prop = literal` or `Prop <> literal` (also `!=`), a literal being
// a quoted text ('x' or "x", backslash escapes), an integer, a decimal number,
// TRUE, FALSE or NULL (`Prop = NULL` tests for a null or missing value).
// Keywords and names compare ignoring ASCII case; texts compare ignoring ASCII
// case as WMI compares them. OR, parentheses, LIKE, ISA and ASSOCIATORS are
// not supported and fail to parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "platform/wmi.hpp"

namespace zov::platform {

struct WqlNullLiteral {};
using WqlLiteral = std::variant<WqlNullLiteral, std::string, std::int64_t, double, bool>;

struct WqlCondition {
  std::string property;
  bool equal = true;  // false: <> or !=
  WqlLiteral value;
};

struct WqlQuery {
  bool all_properties = false;          // SELECT *
  std::vector<std::string> properties;  // as written, in order
  std::string class_name;
  std::vector<WqlCondition> where;  // all must hold
};

// Fails with a short description of what was expected where.
Result<WqlQuery> parse_wql(std::string_view text);

// True when every condition holds for the row.
bool wql_matches(const WqlQuery& query, const WmiRow& row);

// The selected properties of the row, in the select list's order and with
// the row's own spelling; properties the row lacks are left out.
WmiRow wql_project(const WqlQuery& query, const WmiRow& row);

}  // namespace zov::platform
