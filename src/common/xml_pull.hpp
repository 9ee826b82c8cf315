// A small streaming XML reader over an in-memory text: one token at a time
// (start, end and empty-element tags, text, CDATA, comments, declarations,
// processing instructions, doctype). Texts are trimmed of space, tab, CR and
// LF and white-space-only texts are not reported; the five predefined entities
// and character references are resolved on request, and a text or attribute
// value that uses anything else resolves to none. An end tag that does not
// close the open start tag is an error, and an error ends the reading.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::xml {

enum class Token { Start, End, Empty, Text, CData, Comment, Decl, PI, DocType, Eof, Error };

// The part of a qualified name after the first ':' (the whole name without one).
std::string_view local_name(std::string_view qname);

// Resolves &lt; &gt; &amp; &apos; &quot; and &#N; / &#xH; ; none for any other
// reference or a malformed one.
std::optional<std::string> unescape(std::string_view raw);

struct Attribute {
  std::string_view name;
  std::string_view raw_value;  // as written, entities unresolved
  std::optional<std::string> value() const { return unescape(raw_value); }
};

class PullReader {
 public:
  explicit PullReader(std::string_view doc) : doc_(doc) {}

  // The next token; Eof and Error repeat once reached.
  Token next();

  // Of the last Start, End or Empty token: the name as written.
  std::string_view name() const { return name_; }
  // Of the last Start or Empty token: its well-formed attributes, the first
  // of each name only.
  std::vector<Attribute> attributes() const;
  // The first attribute of that name, resolved; none when absent or unresolvable.
  std::optional<std::string> attribute(std::string_view attr_name) const;
  // Of the last Text token: the trimmed text, resolved.
  std::optional<std::string> text() const { return unescape(text_); }
  // Byte offsets of the last token in the document: [begin, end).
  std::size_t token_begin() const { return begin_; }
  std::size_t token_end() const { return pos_; }
  // How many start tags are open after the last token.
  std::size_t depth() const { return open_.size(); }

 private:
  Token fail();
  Token read_markup();

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::size_t begin_ = 0;
  bool done_ = false;
  Token last_ = Token::Eof;
  std::string_view name_;
  std::string_view attrs_;  // the tag's text after its name
  std::string_view text_;
  std::vector<std::string_view> open_;
};

}  // namespace zov::xml
