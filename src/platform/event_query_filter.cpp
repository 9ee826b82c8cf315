#include "platform/event_query_filter.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/text.hpp"
#include "common/xml_pull.hpp"

namespace zov::platform::evtquery {

struct Node {
  enum class Kind { Or, And, Provider, EventId, Level, TimeDiff, TimeRange } kind;
  std::vector<std::shared_ptr<const Node>> children;
  std::string name;
  std::uint64_t number = 0;
  timeutil::Instant from{}, to{};
};

namespace {

using NodeP = std::shared_ptr<const Node>;

// The whole trimmed text has to be decimal digits that fit 64 bits: "41" gives 41, while "41x",
// "-5" and 18446744073709551616 give none.
std::optional<std::uint64_t> read_u64(std::string_view s) {
  s = text::trim_ascii(s);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Tokens: names, numbers, quoted literals and the punctuation [ ] ( ) = <= >= @.
struct Lexer {
  enum class T { Name, Number, Literal, Sym, End, Bad };
  std::string_view s;
  std::size_t i = 0;
  T kind = T::End;
  std::string_view tok;

  // Moves to the next token and leaves its class in kind and its text in tok. tok is a view into
  // s, so the query text must stay alive while parsing runs.
  void advance() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    if (i >= s.size()) {
      kind = T::End;
      tok = {};
      return;
    }
    const std::size_t b = i;
    const char c = s[i];
    // The closing quote must be the same character as the opening one, so 'a"b' is one literal.
    // tok leaves the quotes out.
    if (c == '\'' || c == '"') {
      const auto e = s.find(c, i + 1);
      if (e == std::string_view::npos) {
        // The position stays at the offending character, so further calls answer Bad again and no
        // parser rule can step over it.
        kind = T::Bad;
        return;
      }
      tok = s.substr(i + 1, e - i - 1);
      i = e + 1;
      kind = T::Literal;
      return;
    }
    // Tested before the single characters; a lone < or > matches no branch and ends as Bad.
    if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == '=') {
      i += 2;
      tok = s.substr(b, 2);
      kind = T::Sym;
      return;
    }
    if (c == '[' || c == ']' || c == '(' || c == ')' || c == '=' || c == '@' || c == '*') {
      ++i;
      tok = s.substr(b, 1);
      kind = T::Sym;
      return;
    }
    if (c >= '0' && c <= '9') {
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      tok = s.substr(b, i - b);
      kind = T::Number;
      return;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      // Hyphens, underscores and digits continue a name but cannot start one.
      while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z') ||
                              (s[i] >= '0' && s[i] <= '9') || s[i] == '-' || s[i] == '_'))
        ++i;
      tok = s.substr(b, i - b);
      kind = T::Name;
      return;
    }
    kind = T::Bad;
  }
};

class Parser {
 public:
  // The first token is loaded here because every rule expects the current token to be ready in
  // lx_.
  explicit Parser(std::string_view s) { lx_.s = s; lx_.advance(); }

  // *[System[ E ]]
  NodeP parse_select() {
    if (!sym("*") || !sym("[") || !name("System") || !sym("[")) return nullptr;
    NodeP e = parse_or();
    // Requiring End refuses a query with anything after the closing brackets.
    if (!e || !sym("]") || !sym("]") || lx_.kind != Lexer::T::End) return nullptr;
    return e;
  }

 private:
  bool sym(std::string_view s) {
    if (lx_.kind != Lexer::T::Sym || lx_.tok != s) return false;
    lx_.advance();
    return true;
  }
  bool name(std::string_view s) {
    if (lx_.kind != Lexer::T::Name || lx_.tok != s) return false;
    lx_.advance();
    return true;
  }
  bool peek_name(std::string_view s) const { return lx_.kind == Lexer::T::Name && lx_.tok == s; }
  std::optional<std::uint64_t> number() {
    if (lx_.kind != Lexer::T::Number) return std::nullopt;
    auto v = read_u64(lx_.tok);
    lx_.advance();
    return v;
  }
  std::optional<std::string> literal() {
    if (lx_.kind != Lexer::T::Literal) return std::nullopt;
    std::string v(lx_.tok);
    lx_.advance();
    return v;
  }
  std::optional<timeutil::Instant> time_literal() {
    auto l = literal();
    if (!l) return std::nullopt;
    return timeutil::parse_rfc3339(*l);
  }

  // A single part is returned as it is, so parentheses and one-term chains add no node to the
  // tree.
  NodeP combine(Node::Kind kind, std::vector<NodeP> parts) {
    if (parts.size() == 1) return parts.front();
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->children = std::move(parts);
    return n;
  }

  // Precedence comes from the call order: parse_or gathers parse_and results, which gather
  // primaries. "A or B and C" therefore becomes Or(A, And(B, C)), and parentheses lead back here
  // from parse_primary.
  NodeP parse_or() {
    std::vector<NodeP> parts;
    for (;;) {
      NodeP a = parse_and();
      if (!a) return nullptr;
      parts.push_back(a);
      if (!name("or")) break;
    }
    return combine(Node::Kind::Or, std::move(parts));
  }

  NodeP parse_and() {
    std::vector<NodeP> parts;
    for (;;) {
      NodeP a = parse_primary();
      if (!a) return nullptr;
      parts.push_back(a);
      if (!name("and")) break;
    }
    return combine(Node::Kind::And, std::move(parts));
  }

  // Once the leading name has matched there is no backtracking: any later mismatch returns null
  // and the query is refused.
  NodeP parse_primary() {
    if (sym("(")) {
      NodeP e = parse_or();
      if (!e || !sym(")")) return nullptr;
      return e;
    }
    auto n = std::make_shared<Node>();
    if (name("Provider")) {
      if (!sym("[") || !sym("@") || !name("Name") || !sym("=")) return nullptr;
      auto l = literal();
      if (!l || !sym("]")) return nullptr;
      n->kind = Node::Kind::Provider;
      n->name = *l;
      return n;
    }
    // Peeked at rather than consumed, because the name is still needed to choose the kind.
    if (peek_name("EventID") || peek_name("Level")) {
      n->kind = peek_name("EventID") ? Node::Kind::EventId : Node::Kind::Level;
      lx_.advance();
      if (!sym("=")) return nullptr;
      auto v = number();
      if (!v) return nullptr;
      n->number = *v;
      return n;
    }
    if (name("TimeCreated")) {
      if (!sym("[")) return nullptr;
      if (name("timediff")) {
        if (!sym("(") || !sym("@") || !name("SystemTime") || !sym(")") || !sym("<=")) return nullptr;
        auto v = number();
        if (!v) return nullptr;
        n->kind = Node::Kind::TimeDiff;
        n->number = *v;
      } else {
        // The "and" between the two bounds is consumed here, inside the brackets, so parse_and
        // does not take it for a connective.
        if (!sym("@") || !name("SystemTime") || !sym(">=")) return nullptr;
        auto from = time_literal();
        if (!from || !name("and") || !sym("@") || !name("SystemTime") || !sym("<=")) return nullptr;
        auto to = time_literal();
        if (!to) return nullptr;
        n->kind = Node::Kind::TimeRange;
        n->from = *from;
        n->to = *to;
      }
      if (!sym("]")) return nullptr;
      return n;
    }
    return nullptr;
  }

  Lexer lx_;
};

bool eval(const Node& n, const EventFacts& e, timeutil::Instant now) {
  switch (n.kind) {
    case Node::Kind::Or:
      for (const auto& c : n.children)
        if (eval(*c, e, now)) return true;
      return false;
    case Node::Kind::And:
      for (const auto& c : n.children)
        if (!eval(*c, e, now)) return false;
      return true;
    case Node::Kind::Provider: return text::iequals_ascii(e.provider, n.name);
    case Node::Kind::EventId: return e.event_id && *e.event_id == n.number;
    case Node::Kind::Level: return e.level && *e.level == n.number;
    case Node::Kind::TimeDiff: {
      if (!e.time) return false;
      // An event in the future has a negative difference and passes. The
      // difference is compared exactly, whatever the years.
      if (*e.time >= now) return true;
      const std::uint64_t secs = timeutil::whole_seconds_between(*e.time, now);
      const std::int32_t sub_ns = (now.nanos - e.time->nanos + 1'000'000'000) % 1'000'000'000;
      const std::uint64_t limit_secs = n.number / 1000;
      if (secs != limit_secs) return secs < limit_secs;
      return static_cast<std::uint64_t>(sub_ns) <= (n.number % 1000) * 1'000'000;
    }
    case Node::Kind::TimeRange: return e.time && *e.time >= n.from && *e.time <= n.to;
  }
  return false;
}

// <QueryList><Query Id="0" Path="System"><Select Path="System">...</Select>...</Query></QueryList>
std::optional<std::vector<NodeP>> parse_query_list(std::string_view doc, std::string_view channel) {
  xml::PullReader r(doc);
  std::vector<NodeP> selects;
  std::optional<std::string> query_path;
  bool in_select = false, in_list = false, select_has_text = false;
  std::optional<std::string> select_path;
  for (;;) {
    const auto t = r.next();
    if (t == xml::Token::Eof) break;
    if (t == xml::Token::Error) return std::nullopt;
    if (t == xml::Token::Comment) continue;
    const std::string_view n = r.name();
    if (t == xml::Token::Start || t == xml::Token::Empty) {
      if (n == "QueryList" && !in_list) {
        in_list = true;
      } else if (n == "Query" && in_list) {
        query_path = r.attribute("Path");
      } else if (n == "Select" && in_list && t == xml::Token::Start) {
        select_path = r.attribute("Path");
        // A Select without a Path takes that of the latest Query; with neither there is no channel
        // to compare and the list is refused.
        if (!select_path) select_path = query_path;
        if (!select_path || !text::iequals_ascii(*select_path, channel)) return std::nullopt;
        in_select = true;
        select_has_text = false;
      } else {
        return std::nullopt;  // Suppress and anything else
      }
    } else if (t == xml::Token::End) {
      if (n == "Select") {
        // A Select that opened and closed without text has no expression, which is refused rather
        // than taken as matching everything.
        if (!select_has_text) return std::nullopt;
        in_select = false;
      }
    } else if (t == xml::Token::Text) {
      if (!in_select) return std::nullopt;
      auto x = r.text();
      if (!x) return std::nullopt;
      // Each text token has to be a complete expression by itself, since a new Parser starts for
      // each one.
      NodeP e = Parser(*x).parse_select();
      if (!e) return std::nullopt;
      selects.push_back(e);
      select_has_text = true;
    } else if (t != xml::Token::Decl) {
      return std::nullopt;
    }
  }
  if (selects.empty()) return std::nullopt;
  return selects;
}

// True only where zeros may need removing: at least two digits, the first of them 0. "0x0" is too
// short and "0x9f" has no leading zero. The cast to unsigned char is needed because isxdigit is
// undefined for negative values.
bool is_padded_hex(std::string_view body) {
  if (body.size() < 4 || body[0] != '0' || (body[1] != 'x' && body[1] != 'X') || body[2] != '0') return false;
  return std::all_of(body.begin() + 2, body.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Copies the text while rewriting Data bodies. Everything before i has already been written to
// out, so on leaving the loop early the final append still carries the rest over unchanged.
std::string unpad_hex_data(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  std::size_t i = 0;
  for (;;) {
    const auto tag = xml.find("<Data", i);
    if (tag == std::string_view::npos || tag + 5 >= xml.size()) break;
    const char after = xml[tag + 5];
    // A longer element name that merely begins with Data is copied and passed over.
    if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n') {
      out.append(xml.substr(i, tag + 5 - i));
      i = tag + 5;
      continue;
    }
    const auto gt = xml.find('>', tag);
    if (gt == std::string_view::npos) break;
    const auto lt = xml.find('<', gt + 1);
    if (lt == std::string_view::npos) break;
    out.append(xml.substr(i, gt + 1 - i));
    std::string_view body = xml.substr(gt + 1, lt - gt - 1);
    // A self-closing tag has no body; what follows it belongs to the surrounding text.
    if (xml[gt - 1] != '/' && is_padded_hex(body)) {
      std::string_view digits = body.substr(2);
      while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
      out.append(body.substr(0, 2));
      out.append(digits);
    } else {
      out.append(body);
    }
    i = lt;
  }
  out.append(xml.substr(i));
  return out;
}

// Only elements inside System are considered, so a Level among the event's own data cannot
// overwrite the real one. Names are compared without their namespace prefix. On malformed XML
// reading stops and the facts found so far are returned.
EventFacts facts_of(std::string_view event_xml) {
  EventFacts f;
  xml::PullReader r(event_xml);
  std::string_view current;
  bool in_system = false;
  for (;;) {
    const auto t = r.next();
    if (t == xml::Token::Eof || t == xml::Token::Error) break;
    if (t == xml::Token::Start || t == xml::Token::Empty) {
      const auto n = xml::local_name(r.name());
      // Set only for a start tag, because an empty System element brings no end tag to reset it.
      if (n == "System" && t == xml::Token::Start) in_system = true;
      if (in_system && n == "Provider") {
        if (auto v = r.attribute("Name")) f.provider = *v;
      } else if (in_system && n == "TimeCreated") {
        if (auto v = r.attribute("SystemTime")) f.time = timeutil::parse_rfc3339(*v);
      }
      current = t == xml::Token::Start ? n : std::string_view{};
    } else if (t == xml::Token::End) {
      if (xml::local_name(r.name()) == "System") in_system = false;
      // Cleared at every end tag, so text after a child element is not credited to that child.
      current = {};
    } else if (t == xml::Token::Text && in_system) {
      auto v = r.text();
      if (!v) continue;
      if (current == "EventID") f.event_id = read_u64(*v);
      else if (current == "Level") f.level = read_u64(*v);
      else if (current == "EventRecordID") f.record_id = read_u64(*v);
    }
  }
  return f;
}

bool Filter::matches(const EventFacts& event, timeutil::SysTime now) const {
  return matches(event, timeutil::to_instant(now));
}

bool Filter::matches(const EventFacts& event, timeutil::Instant now) const {
  for (const auto& s : selects_)
    if (eval(*s, event, now)) return true;
  return false;
}

// After trimming, a leading < selects the XML form. The bare form names no channel, so channel is
// compared only for query lists.
std::optional<Filter> parse_query(std::string_view query, std::string_view channel) {
  const std::string_view q = text::trim_ascii(query);
  if (q.starts_with("<")) {
    auto selects = parse_query_list(q, channel);
    if (!selects) return std::nullopt;
    return Filter(std::move(*selects));
  }
  NodeP e = Parser(q).parse_select();
  if (!e) return std::nullopt;
  return Filter({e});
}

}  // namespace zov::platform::evtquery
