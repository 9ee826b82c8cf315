/*
 * Parses a small subset of WQL and applies the result to rows. A recursive-descent parser turns
 * the text into a query holding the class name, the selected properties and a list of conditions
 * joined by AND. Matching then tests one row against those conditions, and projection cuts a
 * matching row down to the selected properties. Keywords, property names and string values compare
 * ignoring ASCII case.
 */
#include "platform/linux/wmi/wql.hpp"

#include <charconv>
#include <cmath>

#include "common/text.hpp"

namespace zov::platform {
namespace {

bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Single-use parser over a borrowed view, which must outlive it. pos_ only moves forward and never
// passes the end of s_, which the unsigned subtraction in keyword() and the substr calls rely on.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Result<WqlQuery> parse() {
    WqlQuery q;
    if (!keyword("SELECT")) return fail("SELECT가 필요합니다");
    skip();
    if (peek('*')) {
      ++pos_;
      q.all_properties = true;
    } else {
      // A comma demands another name, so "SELECT a, FROM t" takes FROM as a property and then
      // fails for want of the keyword.
      do {
        auto name = ident();
        if (name.empty()) return fail("속성 이름이 필요합니다");
        q.properties.push_back(std::move(name));
      } while (punct(','));
    }
    if (!keyword("FROM")) return fail("FROM이 필요합니다");
    q.class_name = ident();
    if (q.class_name.empty()) return fail("클래스 이름이 필요합니다");
    if (keyword("WHERE")) {
      do {
        auto cond = condition();
        if (!cond) return fail(cond.error());
        q.where.push_back(std::move(cond.value()));
      } while (keyword("AND"));
    }
    skip();
    // Leftover text is an error; this is where an OR or a number with a tail such as "12abc" gets
    // rejected.
    if (pos_ != s_.size()) return fail("질의 끝에 알 수 없는 내용이 있습니다");
    return q;
  }

 private:
  void skip() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }
  bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool punct(char c) {
    skip();
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // Consumes the word only on a full match, leaving the cursor on it otherwise so that callers can
  // try alternatives. The next character must not continue an identifier: "FROMAGE" is not FROM.
  bool keyword(std::string_view kw) {
    skip();
    if (s_.size() - pos_ < kw.size() || !text::iequals_ascii(s_.substr(pos_, kw.size()), kw)) return false;
    if (pos_ + kw.size() < s_.size() && is_ident_char(s_[pos_ + kw.size()])) return false;
    pos_ += kw.size();
    return true;
  }
  std::string ident() {
    skip();
    if (pos_ >= s_.size() || !is_ident_start(s_[pos_])) return {};
    auto start = pos_;
    while (pos_ < s_.size() && is_ident_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  Result<WqlCondition> condition() {
    WqlCondition c;
    c.property = ident();
    if (c.property.empty()) return fail("조건의 속성 이름이 필요합니다");
    skip();
    if (punct('=')) {
      c.equal = true;
    } else if (s_.substr(pos_).starts_with("<>") || s_.substr(pos_).starts_with("!=")) {
      pos_ += 2;
      c.equal = false;
    } else {
      return fail("조건에는 = 또는 <> 만 쓸 수 있습니다");
    }
    auto lit = literal();
    if (!lit) return fail(lit.error());
    c.value = std::move(lit.value());
    return c;
  }

  Result<WqlLiteral> literal() {
    skip();
    if (pos_ >= s_.size()) return fail("조건의 값이 필요합니다");
    char c = s_[pos_];
    if (c == '\'' || c == '"') {
      ++pos_;
      std::string out;
      while (pos_ < s_.size() && s_[pos_] != c) {
        // A backslash makes the next character literal, so 'a\'b' reads as a'b and a path
        // separator has to be written twice.
        if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
        out.push_back(s_[pos_++]);
      }
      if (pos_ >= s_.size()) return fail("따옴표가 닫히지 않았습니다");
      ++pos_;
      return WqlLiteral(std::move(out));
    }
    if (keyword("TRUE")) return WqlLiteral(true);
    if (keyword("FALSE")) return WqlLiteral(false);
    if (keyword("NULL")) return WqlLiteral(WqlNullLiteral{});
    auto start = pos_;
    if (c == '-' || c == '+') ++pos_;
    bool is_float = false;
    while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.')) {
      if (s_[pos_] == '.') is_float = true;
      ++pos_;
    }
    std::string_view num = s_.substr(start, pos_ - start);
    // std::from_chars accepts a leading minus but not a plus.
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    if (num.empty() || num == "-") return fail("조건의 값을 읽을 수 없습니다");
    if (is_float) {
      double d = 0;
      auto r = std::from_chars(num.data(), num.data() + num.size(), d);
      // Both checks matter: "1.2.3" converts without error as 1.2 but stops before ".3".
      if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return fail("조건의 값을 읽을 수 없습니다");
      return WqlLiteral(d);
    }
    std::int64_t i = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), i);
    // An integer beyond the signed 64-bit range fails here instead of wrapping.
    if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return fail("조건의 값을 읽을 수 없습니다");
    return WqlLiteral(i);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Returns a pointer into the row, valid only while the row is, or null when the property is
// absent.
const WmiValue* find_property(const WmiRow& row, std::string_view name) {
  for (const auto& [k, v] : row)
    if (text::iequals_ascii(k, name)) return &v;
  return nullptr;
}

// A numeric property value as a double, for comparison with a number literal.
std::optional<double> as_number(const WmiValue& v) {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        // bool counts as arithmetic in C++, so it must be ruled out first or TRUE would equal the
        // number 1.
        if constexpr (std::is_same_v<T, bool>)
          return std::nullopt;
        else if constexpr (std::is_arithmetic_v<T>)
          return static_cast<double>(x);
        else
          return std::nullopt;
      },
      v.v);
}

// The literal's type decides the comparison, and a value of another kind is simply unequal: the
// string '4' doesn't match the number 4.
bool equals(const WmiValue& v, const WqlLiteral& lit) {
  if (std::holds_alternative<WqlNullLiteral>(lit))
    return std::holds_alternative<WmiNull>(v.v) || std::holds_alternative<WmiEmpty>(v.v);
  if (const auto* s = std::get_if<std::string>(&lit)) {
    const auto* t = std::get_if<std::string>(&v.v);
    return t && text::iequals_ascii(*t, *s);
  }
  if (const auto* b = std::get_if<bool>(&lit)) {
    const auto* t = std::get_if<bool>(&v.v);
    return t && *t == *b;
  }
  auto n = as_number(v);
  if (!n) return false;
  if (const auto* i = std::get_if<std::int64_t>(&lit)) {
    // Compare exactly where the value is integral so large counters are not rounded.
    if (const auto* u = std::get_if<std::uint64_t>(&v.v)) return *i >= 0 && static_cast<std::uint64_t>(*i) == *u;
    if (const auto* s = std::get_if<std::int64_t>(&v.v)) return *s == *i;
    return *n == static_cast<double>(*i);
  }
  return *n == std::get<double>(lit);
}

}  // namespace

Result<WqlQuery> parse_wql(std::string_view text) { return Parser(text).parse(); }

bool wql_matches(const WqlQuery& query, const WmiRow& row) {
  for (const auto& c : query.where) {
    const WmiValue* v = find_property(row, c.property);
    // A property missing from the row counts as null, so "= NULL" finds rows that lack it.
    const bool is_null = !v || std::holds_alternative<WmiNull>(v->v) || std::holds_alternative<WmiEmpty>(v->v);
    if (std::holds_alternative<WqlNullLiteral>(c.value)) {
      if (is_null != c.equal) return false;
      continue;
    }
    // As in SQL, a null compares neither equal nor unequal to a value.
    if (is_null || equals(*v, c.value) != c.equal) return false;
  }
  return true;
}

// Columns follow the order of the SELECT list but keep the row's own spelling of the names; a
// selected property the row lacks is left out, not added as null.
WmiRow wql_project(const WqlQuery& query, const WmiRow& row) {
  if (query.all_properties) return row;
  WmiRow out;
  for (const auto& name : query.properties) {
    for (const auto& [k, v] : row) {
      if (text::iequals_ascii(k, name)) {
        out.emplace_back(k, v);
        break;
      }
    }
  }
  return out;
}

}  // namespace zov::platform
