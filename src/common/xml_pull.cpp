/*
 * Reads an XML document as a stream of tokens, one for each call of next(). next() handles text
 * itself and leaves whatever starts with '<' to read_markup, which moves pos_ past the markup and
 * keeps the open element names in open_ to check nesting. Attributes are only delimited at that
 * point; attributes() splits them on request. Entities stay undecoded in the token's text until
 * unescape is applied. An error or the end is final.
 */
#include "common/xml_pull.hpp"

#include "common/text.hpp"

namespace zov::xml {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Deliberately loose: any byte but blanks and these delimiters counts, so colons and multi-byte
// UTF-8 pass unchecked.
bool is_name_char(char c) {
  return !is_space(c) && c != '/' && c != '>' && c != '=' && c != '<' && c != '"' && c != '\'';
}

std::optional<char32_t> char_reference(std::string_view body) {
  // body is what stands between "&#" and ";"
  unsigned base = 10;
  if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  // The limit applies after the 'x' is removed and counts leading zeros: "x00000041" gives U+0041,
  // one more zero is refused.
  if (body.size() > 8) return std::nullopt;
  const auto parsed = text::parse_digits(body, base, 0x10FFFF);
  if (!parsed) return std::nullopt;
  const auto v = static_cast<char32_t>(*parsed);
  // U+0000 and the surrogates are not XML characters, so a reference to one fails.
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return v;
}

}  // namespace

std::string_view local_name(std::string_view qname) {
  const auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::optional<std::string> unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out.push_back(raw[i]);
      continue;
    }
    // A bare '&' makes the whole text fail. Output is not scanned again, so "&amp;lt;" becomes
    // "&lt;" and not '<'.
    const auto semi = raw.find(';', i + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt")
      out.push_back('<');
    else if (ref == "gt")
      out.push_back('>');
    else if (ref == "amp")
      out.push_back('&');
    else if (ref == "apos")
      out.push_back('\'');
    else if (ref == "quot")
      out.push_back('"');
    else if (ref.size() > 1 && ref[0] == '#') {
      auto cp = char_reference(ref.substr(1));
      if (!cp) return std::nullopt;
      text::append_utf8(out, *cp);
    } else {
      return std::nullopt;
    }
    i = semi;
  }
  return out;
}

// Setting done_ makes the error permanent: next() then returns last_ without reading on.
Token PullReader::fail() {
  done_ = true;
  last_ = Token::Error;
  return last_;
}

Token PullReader::next() {
  if (done_) return last_;
  for (;;) {
    if (pos_ >= doc_.size()) {
      done_ = true;
      last_ = Token::Eof;
      begin_ = pos_;
      return last_;
    }
    // Marks where the token starts; for text this is before the blanks that are trimmed off.
    begin_ = pos_;
    if (doc_[pos_] == '<') return last_ = read_markup();
    auto lt = doc_.find('<', pos_);
    if (lt == std::string_view::npos) lt = doc_.size();
    const std::string_view raw = trim_xml(doc_.substr(pos_, lt - pos_));
    pos_ = lt;
    // Blanks between tags produce no token.
    if (raw.empty()) continue;
    text_ = raw;
    return last_ = Token::Text;
  }
}

Token PullReader::read_markup() {
  const std::string_view rest = doc_.substr(pos_);
  auto until = [&](std::string_view close, Token kind) -> Token {
    const auto end = doc_.find(close, pos_);
    if (end == std::string_view::npos) return fail();
    pos_ = end + close.size();
    return kind;
  };
  if (rest.starts_with("<!--")) return until("-->", Token::Comment);
  if (rest.starts_with("<![CDATA[")) return until("]]>", Token::CData);
  if (rest.starts_with("<?")) {
    // The character after "xml" decides: "<?xml version" is the declaration, while
    // "<?xml-stylesheet" is an ordinary processing instruction.
    const bool decl = rest.size() > 5 && rest.substr(2, 3) == "xml" && (rest.size() == 5 || !is_name_char(rest[5]));
    return until("?>", decl ? Token::Decl : Token::PI);
  }
  // Must follow the comment and CDATA tests, as both also begin with "<!".
  if (rest.starts_with("<!")) {
    // A doctype, with an internal subset in brackets perhaps.
    int brackets = 0;
    for (std::size_t i = pos_ + 2; i < doc_.size(); ++i) {
      const char c = doc_[i];
      if (c == '[') ++brackets;
      if (c == ']' && brackets > 0) --brackets;
      // Only a '>' outside the brackets ends it, so in "<!DOCTYPE a [<!ELEMENT a ANY>]>" the first
      // '>' is passed over.
      if (c == '>' && brackets == 0) {
        pos_ = i + 1;
        return Token::DocType;
      }
    }
    return fail();
  }
  // A tag: find its '>' outside quoted attribute values.
  const bool end_tag = rest.size() > 1 && rest[1] == '/';
  std::size_t i = pos_ + (end_tag ? 2 : 1);
  const std::size_t name_start = i;
  while (i < doc_.size() && is_name_char(doc_[i])) ++i;
  const std::string_view name = doc_.substr(name_start, i - name_start);
  if (name.empty()) return fail();
  char quote = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t j = i; j < doc_.size(); ++j) {
    const char c = doc_[j];
    // Inside quotes only the same quote matters, so the '>' in <a t="x>y"> does not end the tag.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      close = j;
      break;
    } else if (c == '<') {
      return fail();
    }
  }
  if (close == std::string_view::npos) return fail();
  pos_ = close + 1;
  name_ = name;
  if (end_tag) {
    if (!trim_xml(doc_.substr(i, close - i)).empty()) return fail();
    // An end tag must repeat the innermost open name exactly, prefix included.
    if (open_.empty() || open_.back() != name) return fail();
    open_.pop_back();
    return Token::End;
  }
  // For "<a/>" i stands on the '/' and close is one further, which leaves an empty attribute span.
  // With close == i there is nothing between name and '>' to look at.
  const bool empty = close > i && doc_[close - 1] == '/';
  // An end tag leaves attrs_ unchanged, so attributes() is meaningful only after Start or Empty
  // and before the next tag.
  attrs_ = doc_.substr(i, (empty ? close - 1 : close) - i);
  if (empty) return Token::Empty;
  // Empty elements are not pushed, since no End token follows them.
  open_.push_back(name);
  return Token::Start;
}

std::vector<Attribute> PullReader::attributes() const {
  std::vector<Attribute> out;
  const std::string_view s = attrs_;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) ++i;
  };
  while (true) {
    skip_space();
    if (i >= s.size()) break;
    const std::size_t ns = i;
    while (i < s.size() && is_name_char(s[i])) ++i;
    const std::string_view name = s.substr(ns, i - ns);
    // The character here is not blank, so the skip moves at least one place and the loop cannot
    // stall.
    if (name.empty()) {
      // A stray character ('=', a quote): the run of text it starts is skipped.
      while (i < s.size() && !is_space(s[i])) ++i;
      continue;
    }
    skip_space();
    // A name without "=" is skipped alone: what follows it is the next
    // attribute, read as usual.
    if (i >= s.size() || s[i] != '=') continue;
    ++i;
    skip_space();
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
      // An unquoted value is skipped up to the next blank.
      while (i < s.size() && !is_space(s[i])) ++i;
      continue;
    }
    const char q = s[i++];
    const auto vend = s.find(q, i);
    if (vend == std::string_view::npos) break;
    const std::string_view raw = s.substr(i, vend - i);
    i = vend + 1;
    bool seen = false;
    for (const auto& a : out) seen = seen || a.name == name;
    // The first of two equal names wins, and a value with a raw '<' is left out without failing
    // the tag.
    if (!seen && raw.find('<') == std::string_view::npos) out.push_back(Attribute{name, raw});
  }
  return out;
}

std::optional<std::string> PullReader::attribute(std::string_view attr_name) const {
  // The list is rebuilt on every call; to read several attributes, call attributes() once.
  for (const auto& a : attributes())
    if (a.name == attr_name) return a.value();
  return std::nullopt;
}

}  // namespace zov::xml
