// Reading the rules document with toml++ (Debian's 3.3.0), guarded so that
// no input reaches the library's faults: they abort a debug build and are
// undefined behaviour in a release one.
//
// 1. The parser checks its own preconditions with TOML_ASSERT (a table
//    header such as "[;" or "[[[1]]]" breaks parse_key's). Those checks stay
//    on in every build and refuse the document instead of aborting: the
//    library is built with exceptions, and a failed check throws.
// 2. Its table of non-ASCII white space reaches "unreachable" for most
//    characters of U+00A1..U+0499, U+2C5E..U+3057 and U+FB26..U+FEFE (for
//    example "D\xC6\x9F", or "·" after a line-ending backslash in a
//    multi-line string); it asks that table about characters in keys,
//    values and strings alike. So the library never sees a non-ASCII
//    character of the Basic Multilingual Plane: each is handed over as one
//    of the Supplementary Private Use Area-A, which it treats as plain text
//    (TOML allows no such character outside strings and comments, so
//    validity is unchanged), and every text read back gets the original
//    characters again. A document that already holds such private-use
//    characters, raw or as \U escapes, is refused, which keeps the mapping
//    exact.
#include "cleaner_mod/rules.hpp"

#include <string>

#include <fmt/format.h>

#include "common/text.hpp"

namespace zov::cleaner {
namespace {
struct LibraryCheckFailed {};
}  // namespace
}  // namespace zov::cleaner

#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : throw ::zov::cleaner::LibraryCheckFailed{})
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

namespace zov::cleaner {
namespace {

constexpr char32_t kShiftBase = 0xF0000;  // Supplementary Private Use Area-A
constexpr char32_t kShiftFirst = 0x80;
constexpr char32_t kShiftLast = 0xFFFF;

Result<std::string> shift_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 5 < text.size() && (text[i + 1] == 'U') &&
        (text::iequals_ascii(text.substr(i + 2, 4), "000f") || text.substr(i + 2, 4) == "0010"))
      return fail("the rules document holds a private-use character");
    const char32_t c = text::next_code_point(text, i);
    if (c >= kShiftBase) return fail("the rules document holds a private-use character");
    if (c >= kShiftFirst && c <= kShiftLast)
      text::append_utf8(out, kShiftBase + (c - kShiftFirst));
    else
      text::append_utf8(out, c);
  }
  return out;
}

std::string restore_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next_code_point(text, i);
    if (c >= kShiftBase && c <= kShiftBase + (kShiftLast - kShiftFirst))
      text::append_utf8(out, c - kShiftBase + kShiftFirst);
    else
      text::append_utf8(out, c);
  }
  return out;
}

const char* type_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::array: return "array";
    case toml::node_type::table: return "table";
    default: return "date or time";
  }
}

Failure wrong_type(std::size_t index, std::string_view key, const toml::node& n, std::string_view want) {
  return fail(fmt::format("rules[{}].{}: expected {}, found {}", index, key, want, type_name(n)));
}

Status read_string(std::size_t i, std::string_view key, const toml::node& n, std::string& out) {
  if (!n.is_string()) return wrong_type(i, key, n, "a string");
  out = restore_characters(n.as_string()->get());
  return ok_status();
}

Status read_integer(std::size_t i, std::string_view key, const toml::node& n, std::int64_t lo, std::int64_t hi,
                    std::int64_t& out) {
  if (!n.is_integer()) return wrong_type(i, key, n, "an integer");
  const std::int64_t v = n.as_integer()->get();
  if (v < lo || v > hi) return fail(fmt::format("rules[{}].{}: {} is out of range {}..{}", i, key, v, lo, hi));
  out = v;
  return ok_status();
}

// One value of a rule, by its position in the key order (0 = id).
Status read_value(std::size_t i, std::size_t pos, const toml::node& n, RuleDef& r) {
  static constexpr std::string_view kKeys[] = {"id",   "name",   "category", "tier",        "reason_badge", "path",
                                               "action", "safety", "description", "days",    "preserve"};
  const std::string_view key = kKeys[pos];
  switch (pos) {
    case 0: return read_string(i, key, n, r.id);
    case 1: return read_string(i, key, n, r.name);
    case 2: return read_string(i, key, n, r.category);
    case 3: {
      std::int64_t v = 0;
      if (auto s = read_integer(i, key, n, 0, 255, v); !s) return s;
      r.tier = static_cast<std::uint8_t>(v);
      return ok_status();
    }
    case 4: {
      std::string s;
      if (auto st = read_string(i, key, n, s); !st) return st;
      r.reason_badge = std::move(s);
      return ok_status();
    }
    case 5: return read_string(i, key, n, r.path);
    case 6: return read_string(i, key, n, r.action);
    case 7: return read_string(i, key, n, r.safety);
    case 8: return read_string(i, key, n, r.description);
    case 9: {
      std::int64_t v = 0;
      if (auto s = read_integer(i, key, n, 0, INT64_MAX, v); !s) return s;
      r.days = static_cast<std::uint64_t>(v);
      return ok_status();
    }
    default: {
      if (!n.is_array()) return wrong_type(i, key, n, "an array of strings");
      for (const toml::node& e : *n.as_array()) {
        if (!e.is_string()) return wrong_type(i, "preserve[]", e, "a string");
        r.preserve.push_back(restore_characters(e.as_string()->get()));
      }
      return ok_status();
    }
  }
}

Result<RuleDef> read_rule(std::size_t i, const toml::node& n) {
  static constexpr std::string_view kKeys[] = {"id",   "name",   "category", "tier",        "reason_badge", "path",
                                               "action", "safety", "description", "days",    "preserve"};
  static constexpr bool kRequired[] = {true, true, true, false, false, true, true, true, true, false, false};
  RuleDef r;
  if (const toml::table* t = n.as_table()) {
    for (std::size_t pos = 0; pos < std::size(kKeys); ++pos) {
      const toml::node* v = t->get(kKeys[pos]);
      if (!v) {
        if (kRequired[pos]) return fail(fmt::format("rules[{}]: missing field `{}`", i, kKeys[pos]));
        continue;
      }
      if (auto s = read_value(i, pos, *v, r); !s) return fail(s.error());
    }
    return r;
  }
  if (const toml::array* a = n.as_array()) {
    // The array form: the first nine values in key order, days and preserve
    // optional at the end.
    if (a->size() < 9) return fail(fmt::format("rules[{}]: invalid length {}, expected 9 to 11 values", i, a->size()));
    if (a->size() > std::size(kKeys))
      return fail(fmt::format("rules[{}]: invalid length {}, expected 9 to 11 values", i, a->size()));
    for (std::size_t pos = 0; pos < a->size(); ++pos) {
      if (auto s = read_value(i, pos, *a->get(pos), r); !s) return fail(s.error());
    }
    return r;
  }
  return fail(fmt::format("rules[{}]: expected a table, found {}", i, type_name(n)));
}

}  // namespace

Result<RulesFile> parse_rules_document(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text::is_valid_utf8(text)) return fail("the rules document is not valid UTF-8");
  auto shifted = shift_characters(text);
  if (!shifted) return fail(shifted.error());
  toml::table root;
  try {
    root = toml::parse(shifted.value());
  } catch (const toml::parse_error& e) {
    return fail(fmt::format("TOML parse error at line {}, column {}: {}", e.source().begin.line,
                            e.source().begin.column, e.description()));
  } catch (const LibraryCheckFailed&) {
    return fail("the rules document is not valid TOML");
  }
  const toml::node* rules = root.get("rules");
  if (!rules) return fail("missing field `rules`");
  const toml::array* arr = rules->as_array();
  if (!arr) return fail(fmt::format("rules: expected an array, found {}", type_name(*rules)));
  RulesFile file;
  file.rules.reserve(arr->size());
  for (std::size_t i = 0; i < arr->size(); ++i) {
    auto rule = read_rule(i, *arr->get(i));
    if (!rule) return fail(rule.error());
    file.rules.push_back(std::move(rule.value()));
  }
  return file;
}

}  // namespace zov::cleaner
