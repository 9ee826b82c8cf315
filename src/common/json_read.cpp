#include "common/json_read.hpp"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "common/text.hpp"

namespace zov::json {
namespace {

// Bounds the recursion, and so the stack, for nested input. The root has depth 0 and the test is
// >=, so 128 nested brackets parse and the 129th is refused.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<Value> run() {
    // Checked once for the whole text, so string() can copy bytes above 0x7F unexamined. This
    // failure carries no position.
    if (!text::is_valid_utf8(s_)) return fail("invalid unicode code point");
    skip_ws();
    Value v;
    if (auto err = value(v, 0)) return fail(*err);
    skip_ws();
    if (pos_ != s_.size()) return fail(at("trailing characters"));
    return v;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  // "WHAT at line L column C" for the character at pos_ (a token starting
  // there), or with `last` for the one before it (a token that ended there).
  std::string at(std::string_view what, bool last = false) const {
    std::size_t line = 1, col = 0;
    for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 0;
      } else {
        ++col;
      }
    }
    if (!last && pos_ < s_.size()) ++col;
    return fmt::format("{} at line {} column {}", what, line, col);
  }

  void skip_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        ++pos_;
      else
        break;
    }
  }

  bool eof() const { return pos_ >= s_.size(); }

  // Entered with the cursor on the word's first letter. Text that ends inside the word, such as
  // "tru", counts as cut short and is reported at the end; "trux" is reported at its first letter,
  // because the cursor has not moved.
  std::optional<std::string> literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) {
      if (s_.size() - pos_ < word.size() && word.substr(0, s_.size() - pos_) == s_.substr(pos_)) {
        pos_ = s_.size();
        return at("EOF while parsing a value");
      }
      return at("expected value");
    }
    pos_ += word.size();
    return std::nullopt;
  }

  // The caller skips whitespace first. The kind is set before the rest is read, so after an error
  // out may be half filled and must be dropped, as run() does.
  std::optional<std::string> value(Value& out, int depth) {
    if (eof()) return at("EOF while parsing a value");
    switch (s_[pos_]) {
      case 'n':
        out.kind = Value::Kind::Null;
        return literal("null");
      case 't':
        out.kind = Value::Kind::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = Value::Kind::Bool;
        out.boolean = false;
        return literal("false");
      case '"':
        out.kind = Value::Kind::String;
        return string(out.string);
      case '[':
        if (depth >= kMaxDepth) return at("recursion limit exceeded");
        return array(out, depth);
      case '{':
        if (depth >= kMaxDepth) return at("recursion limit exceeded");
        return object(out, depth);
      default:
        if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return number(out);
        return at("expected value");
    }
  }

  std::optional<std::string> array(Value& out, int depth) {
    out.kind = Value::Kind::Array;
    ++pos_;
    skip_ws();
    // The empty array is settled here because the loop below demands an item on each pass.
    if (!eof() && s_[pos_] == ']') {
      ++pos_;
      return std::nullopt;
    }
    for (;;) {
      skip_ws();
      Value item;
      if (auto e = value(item, depth + 1)) return e;
      out.items.push_back(std::move(item));
      skip_ws();
      if (eof()) return at("EOF while parsing a list");
      if (s_[pos_] == ',') {
        ++pos_;
        skip_ws();
        // Without this look ahead, "[1,]" would fail inside value() with the less exact "expected
        // value".
        if (!eof() && s_[pos_] == ']') return at("trailing comma");
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return std::nullopt;
      }
      return at("expected `,` or `]`");
    }
  }

  std::optional<std::string> object(Value& out, int depth) {
    out.kind = Value::Kind::Object;
    ++pos_;
    skip_ws();
    if (!eof() && s_[pos_] == '}') {
      ++pos_;
      return std::nullopt;
    }
    for (;;) {
      skip_ws();
      if (eof()) return at("EOF while parsing an object");
      if (s_[pos_] != '"') return at("key must be a string");
      std::string key;
      if (auto e = string(key)) return e;
      skip_ws();
      if (eof()) return at("EOF while parsing an object");
      if (s_[pos_] != ':') return at("expected `:`");
      ++pos_;
      skip_ws();
      Value v;
      if (auto e = value(v, depth + 1)) return e;
      // Members stay in text order with repeats kept; find and read_record both rely on that.
      out.members.emplace_back(std::move(key), std::move(v));
      skip_ws();
      if (eof()) return at("EOF while parsing an object");
      if (s_[pos_] == ',') {
        ++pos_;
        skip_ws();
        if (!eof() && s_[pos_] == '}') return at("trailing comma");
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return std::nullopt;
      }
      return at("expected `,` or `}`");
    }
  }

  // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 0xE, 0xE9. A character
  // is consumed before it is tested, so an error position lies just past the bad one.
  std::optional<std::string> hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return at("EOF while parsing a string");
      const char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return at("invalid escape");
    }
    return std::nullopt;
  }

  // Appends to out without clearing it, so callers pass an empty string. Starts on the opening
  // quote and leaves the cursor after the closing one.
  std::optional<std::string> string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (eof()) return at("EOF while parsing a string");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      // The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative there and
      // be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return at("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (eof()) return at("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t u;
          if (auto err = hex4(u)) return err;
          // A low surrogate is valid only as the second half of a pair, which the next branch
          // consumes, so one met here has no partner.
          if (u >= 0xDC00 && u <= 0xDFFF) return at("lone leading surrogate in hex escape");
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (s_.substr(pos_, 2) != "\\u") return at("unexpected end of hex escape");
            pos_ += 2;
            std::uint32_t lo;
            if (auto err = hex4(lo)) return err;
            if (lo < 0xDC00 || lo > 0xDFFF) return at("lone leading surrogate in hex escape");
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          }
          text::append_utf8(out, u);
          break;
        }
        default:
          return at("invalid escape");
      }
    }
  }

  std::optional<std::string> number(Value& out) {
    const std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (eof()) return at("EOF while parsing a value");
    if (s_[pos_] == '0') {
      ++pos_;
      if (!eof() && s_[pos_] >= '0' && s_[pos_] <= '9') return at("invalid number");
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (!eof() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    } else {
      return at("invalid number");
    }
    bool is_float = false;
    if (!eof() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (eof() || s_[pos_] < '0' || s_[pos_] > '9') return at("invalid number");
      while (!eof() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (!eof() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (!eof() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (eof() || s_[pos_] < '0' || s_[pos_] > '9') return at("invalid number");
      while (!eof() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    if (!is_float) {
      if (negative) {
        std::int64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          if (v == 0) {
            out.kind = Value::Kind::PosInt;  // -0 is the integer 0
            out.pos_int = 0;
          } else {
            out.kind = Value::Kind::NegInt;
            out.neg_int = v;
          }
          return std::nullopt;
        }
      } else {
        std::uint64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out.kind = Value::Kind::PosInt;
          out.pos_int = v;
          return std::nullopt;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ptr != last) return at("invalid number");
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars leaves d untouched here. Like serde_json, a magnitude too
      // large is an error and one too small to represent reads as zero with
      // the number's sign.
      if (decimal_magnitude(std::string_view(first, pos_ - start)) > 0) return at("number out of range", /*last=*/true);  // as serde_json: the number's last character
      d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      return at("invalid number");
    }
    out.kind = Value::Kind::Float;
    out.number = d;
    return std::nullopt;
  }

  // The power of ten of a number's first significant digit (1e400 -> 400,
  // 0.05 -> -2), saturated far beyond any double's range; 0 for zero.
  static std::int64_t decimal_magnitude(std::string_view num) {
    std::size_t i = num.starts_with('-') ? 1 : 0;
    // JSON allows no leading zeros: the integer part is "0" or starts with 1-9.
    const bool int_zero = num[i] == '0';
    std::int64_t int_digits = 0;
    for (; i < num.size() && num[i] >= '0' && num[i] <= '9'; ++i) ++int_digits;
    bool found = !int_zero;
    std::int64_t lead = int_digits - 1;
    if (i < num.size() && num[i] == '.') {
      std::int64_t k = 0;
      for (++i; i < num.size() && num[i] >= '0' && num[i] <= '9'; ++i, ++k) {
        if (!found && num[i] != '0') {
          found = true;
          lead = -(k + 1);
        }
      }
    }
    if (!found) return 0;
    std::int64_t exp = 0;
    if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
      ++i;
      bool neg = false;
      if (i < num.size() && (num[i] == '+' || num[i] == '-')) neg = num[i++] == '-';
      constexpr std::int64_t kCap = 1'000'000'000'000;
      for (; i < num.size(); ++i)
        if (exp < kCap) exp = exp * 10 + (num[i] - '0');
      if (neg) exp = -exp;
    }
    return lead + exp;
  }
};

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else
          out.push_back(c);
    }
  }
  out += "\"";
  return out;
}

// to_chars gives the shortest text that reads back to the same double, at most 24 characters, so
// the buffer always suffices. A whole value gets ".0" so that 5.0 does not read like an integer in
// a message; the "n" in the search set leaves inf and nan alone.
std::string float_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

Value::Value() = default;
Value::Value(Kind k) : kind(k) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Searches from the back so the last of repeated keys wins: {"a":1,"a":2} answers 2. The pointer
// leads into this Value's own members and is good only while they are unchanged. A parsed value
// that is not an object has no members and answers null.
const Value* Value::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

Result<Value> parse(std::string_view text) { return Parser(text).run(); }

// Scalars are shown with their value, containers only by kind, so a message does not grow with a
// nested tree.
std::string describe(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::PosInt: return fmt::format("integer `{}`", v.pos_int);
    case Value::Kind::NegInt: return fmt::format("integer `{}`", v.neg_int);
    case Value::Kind::Float: return fmt::format("floating point `{}`", float_text(v.number));
    case Value::Kind::String: return "string " + debug_quote(v.string);
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

std::string invalid_type(const Value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

Result<bool> read_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return fail(invalid_type(v, "a boolean"));
  return v.boolean;
}

Result<std::string> read_string(const Value& v) {
  if (v.kind != Value::Kind::String) return fail(invalid_type(v, "a string"));
  return v.string;
}

// Only null maps to an empty optional; a wrong kind still fails, with the message for a plain
// string. An absent key has no Value and must be handled by the caller.
Result<std::optional<std::string>> read_optional_string(const Value& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto s = read_string(v);
  if (!s) return fail(s.error());
  return std::optional<std::string>{std::move(s).value()};
}

// One item that is not a string rejects the whole list; the message describes that item but not
// its index.
Result<std::vector<std::string>> read_string_list(const Value& v) {
  if (v.kind != Value::Kind::Array) return fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    auto s = read_string(item);
    if (!s) return fail(s.error());
    out.push_back(std::move(s).value());
  }
  return out;
}

// Tells two failures apart: an integer outside the range is an "invalid value", any other kind an
// "invalid type". With max 255, 300 gives the first, while 3.0 gives the second because it was
// parsed as a Float.
Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view type_name) {
  switch (v.kind) {
    case Value::Kind::PosInt:
      if (v.pos_int > max) return fail(fmt::format("invalid value: {}, expected {}", describe(v), type_name));
      return v.pos_int;
    // The parser stores -0 as PosInt, so a parsed NegInt is below zero and cannot fit an unsigned
    // type.
    case Value::Kind::NegInt:
      return fail(fmt::format("invalid value: {}, expected {}", describe(v), type_name));
    default:
      return fail(invalid_type(v, type_name));
  }
}

Result<std::int64_t> read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view type_name) {
  switch (v.kind) {
    case Value::Kind::PosInt:
      // Compared as unsigned, because converting pos_int first would turn values above the signed
      // 64-bit maximum negative and let them pass. This requires max to be zero or more.
      if (v.pos_int > static_cast<std::uint64_t>(max))
        return fail(fmt::format("invalid value: {}, expected {}", describe(v), type_name));
      return static_cast<std::int64_t>(v.pos_int);
    case Value::Kind::NegInt:
      if (v.neg_int < min) return fail(fmt::format("invalid value: {}, expected {}", describe(v), type_name));
      return v.neg_int;
    default:
      return fail(invalid_type(v, type_name));
  }
}

Status read_record(const Value& v, const RecordShape& shape, const FieldReader& read_field) {
  const std::size_t n = shape.keys.size();
  if (v.kind == Value::Kind::Object) {
    std::vector<bool> seen(n, false);
    for (const auto& [key, value] : v.members) {
      std::size_t index = n;
      for (std::size_t i = 0; i < n; ++i) {
        if (shape.keys[i] == key) {
          index = i;
          break;
        }
      }
      if (index == n) continue;  // unknown keys are skipped, whatever they hold
      if (seen[index]) return fail(fmt::format("duplicate field `{}`", key));
      seen[index] = true;
      if (auto err = read_field(index, value)) return fail(*err);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!seen[i] && shape.required[i]) return fail(fmt::format("missing field `{}`", shape.keys[i]));
    return ok_status();
  }
  if (v.kind == Value::Kind::Array) {
    const std::size_t given = v.items.size();
    for (std::size_t i = 0; i < n && i < given; ++i)
      if (auto err = read_field(i, v.items[i])) return fail(*err);
    if (given < shape.min_array_len) {
      // A defaulted field the array ends at is filled in; the position told
      // is that of the first required field missing (as serde tells it).
      std::size_t missing = given;
      while (missing < shape.min_array_len && missing < shape.defaulted.size() && shape.defaulted[missing]) ++missing;
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", missing, shape.name, n));
    }
    if (given > n) return fail(fmt::format("invalid length {}, expected fewer elements in array", given));
    return ok_status();
  }
  return fail(invalid_type(v, fmt::format("struct {}", shape.name)));
}

}  // namespace zov::json
