/*
 * Checks the pull reader by stepping through small documents with next() and looking at the
 * current token's name, text, attributes, depth and offsets. Whole token sequences are compared as
 * one compact string built by trace, while the attribute and offset tests drive a reader directly.
 * The free functions unescape and local_name are tested on their own.
 */
#include "common/xml_pull.hpp"

#include <gtest/gtest.h>

namespace zov::xml {
namespace {

// Each token adds a short mark, and the loop ends only at Eof ("$") or Error ("!"), so the last
// character tells how reading stopped.
std::string trace(std::string_view doc) {
  PullReader r(doc);
  std::string out;
  for (;;) {
    const auto t = r.next();
    switch (t) {
      case Token::Start: out += "<" + std::string(r.name()) + ">"; break;
      case Token::End: out += "</" + std::string(r.name()) + ">"; break;
      case Token::Empty: out += "<" + std::string(r.name()) + "/>"; break;
      // A text that yields no value is shown as "?" and does not end the trace.
      case Token::Text: out += "[" + r.text().value_or("?") + "]"; break;
      case Token::CData: out += "C"; break;
      case Token::Comment: out += "#"; break;
      case Token::Decl: out += "D"; break;
      case Token::PI: out += "P"; break;
      case Token::DocType: out += "T"; break;
      case Token::Eof: return out + "$";
      case Token::Error: return out + "!";
    }
  }
}

TEST(XmlPull, ReportsEachKindOnceAndTrimsTexts) {
  // The ">" that closes the ENTITY inside the brackets must not end the DOCTYPE, and <z> inside
  // CDATA must not become a tag. Text loses white space at its ends but keeps the inner space.
  EXPECT_EQ(trace("<?xml version='1.0'?><!DOCTYPE a [<!ENTITY b 'c'>]><a> \r\n x y \t<b/><![CDATA[<z>]]><!-- - -->"
                  "<?pi ok?></a>"),
            "DT<a>[x y]<b/>C#P</a>$");
}

TEST(XmlPull, AMismatchedEndTagIsAnError) {
  EXPECT_EQ(trace("<a><b>t</a></b>"), "<a><b>[t]!");
  EXPECT_EQ(trace("</a>"), "!");
  // An element still open at the end of input gives Eof, not Error, so Eof alone does not prove
  // that the document was complete.
  EXPECT_EQ(trace("<a>x"), "<a>[x]$");
}

TEST(XmlPull, AttributeValuesMayHoldAngleBracketsInQuotes) {
  PullReader r("<a x='1>2' y=\"&quot;q&quot;\" bad z=3 w='ok' x='second'/>");
  ASSERT_EQ(r.next(), Token::Empty);
  // With x given twice, the first value wins.
  EXPECT_EQ(r.attribute("x"), std::optional<std::string>("1>2"));
  EXPECT_EQ(r.attribute("y"), std::optional<std::string>("\"q\""));
  EXPECT_EQ(r.attribute("z"), std::nullopt);
  EXPECT_EQ(r.attribute("w"), std::optional<std::string>("ok"));
}

// A malformed attribute is skipped alone; the well-formed one after it is read.
TEST(XmlPull, AMalformedAttributeDoesNotHideTheNextOne) {
  const struct {
    const char* tag;
    // Holds the expected value of the attribute Name, not a name.
    const char* name;
  } cases[] = {
      {"<Provider junk Name='x'/>", "x"},       {"<Provider junk  Name = 'x'/>", "x"},
      {"<Provider a=b Name='x'/>", "x"},        {"<Provider = Name='x'/>", "x"},
      {"<Provider 'q' Name='x'/>", "x"},        {"<Provider junk\tName=\"x\">", "x"},
      {"<Provider Name='x' junk/>", "x"},       {"<Provider junk other Name='x' Name='y'/>", "x"},
  };
  for (const auto& c : cases) {
    PullReader r(c.tag);
    const Token t = r.next();
    // One row ends in ">" and not "/>", so Start is as good as Empty here.
    ASSERT_TRUE(t == Token::Empty || t == Token::Start) << c.tag;
    EXPECT_EQ(r.attribute("Name"), std::optional<std::string>(c.name)) << c.tag;
    EXPECT_EQ(r.attribute("junk"), std::nullopt) << c.tag;
  }
}

TEST(XmlPull, UnescapeKnowsTheFivePredefinedEntitiesAndCharacterReferences) {
  EXPECT_EQ(unescape("&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#xac00;"), std::optional<std::string>("<>&'\"AB가"));
  // One bad reference refuses the whole string. &#xD800; is a surrogate and &#x110000; is one past
  // the last code point.
  for (std::string_view bad : {"&nbsp;", "&", "&#;", "&#x;", "&#0;", "&#xD800;", "&#x110000;", "&#12a;"})
    EXPECT_EQ(unescape(bad), std::nullopt) << bad;
}

TEST(XmlPull, LocalNames) {
  EXPECT_EQ(local_name("e:Event"), "Event");
  EXPECT_EQ(local_name("Event"), "Event");
  EXPECT_EQ(local_name("a:b:c"), "b:c");
}

TEST(XmlPull, OffsetsCoverTheToken) {
  const std::string doc = "<r><Event a='1'>x</Event></r>";
  PullReader r(doc);
  r.next();
  ASSERT_EQ(r.next(), Token::Start);
  // The offset is saved now because it belongs to the current token and moves with next(). <r>
  // takes offsets 0 to 2, so b is 3; after the end tag token_end is 25, one past its ">", which
  // gives 22 characters.
  const auto b = r.token_begin();
  EXPECT_EQ(r.depth(), 2u);
  r.next();
  ASSERT_EQ(r.next(), Token::End);
  EXPECT_EQ(doc.substr(b, r.token_end() - b), "<Event a='1'>x</Event>");
}

}  // namespace
}  // namespace zov::xml
