#include "core/link_finder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_scan.h"

namespace {

using core::LinkRange;

const std::string E = "\xF0\x9F\x98\x80";  // 😀, two columns

TEST(FindLinks, FindsOnlyTheAddressItself) {
  struct Case {
    std::string line;
    std::vector<LinkRange> links;
  };
  const Case cases[] = {
      {"see https://example.com now", {{4, 23, "https://example.com"}}},
      {"http://a.b/c?d=e&f=g#h", {{0, 22, "http://a.b/c?d=e&f=g#h"}}},
      {"HTTPS://EXAMPLE.COM/X", {{0, 21, "HTTPS://EXAMPLE.COM/X"}}},
      {"go to www.example.org.", {{6, 21, "www.example.org"}}},
      {"mail mailto:me@example.com!", {{5, 26, "mailto:me@example.com"}}},
      {"end: https://a.com/x,;:!?", {{5, 20, "https://a.com/x"}}},
      {"(see https://a.com/x)", {{5, 20, "https://a.com/x"}}},
      {"https://en.wikipedia.org/wiki/Foo_(bar)", {{0, 39, "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
      {"(https://en.wikipedia.org/wiki/Foo_(bar)).", {{1, 40, "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
      {E + " www.a.com " + E, {{3, 12, "www.a.com"}}},
      {"https://a.com/" + E, {{0, 16, "https://a.com/" + E}}},  // the emoji is two columns
      {"two: www.a.com https://b.com", {{5, 14, "www.a.com"}, {15, 28, "https://b.com"}}},
      // Shell and Tcl around and inside an address: never part of it.
      {"https://a.com/$(rm -rf ~)", {{0, 14, "https://a.com/"}}},
      {"https://a.com;rm -rf ~", {{0, 13, "https://a.com"}}},
      {"[exec https://a.com/x]", {{6, 21, "https://a.com/x"}}},
      {"https://a.com/[exec ls]", {{0, 14, "https://a.com/"}}},
      {"\"https://a.com/q\"", {{1, 16, "https://a.com/q"}}},
      {"'https://a.com/q'`id`", {{1, 16, "https://a.com/q"}}},
      {"<https://a.com/q>", {{1, 16, "https://a.com/q"}}},
      {"https://a.com/{x}|y\\z^", {{0, 14, "https://a.com/"}}},
      {"https://a.com\tb", {{0, 13, "https://a.com"}}},
      {"https://a.com\xC2\xA0nbsp", {{0, 13, "https://a.com"}}},
      {"https://a.com\xE2\x80\x8B", {{0, 13, "https://a.com"}}},
      // Not links.
      {"http://", {}},
      {"https://.,", {}},
      {"www.", {}},
      {"mailto:", {}},
      {"awww.example.com", {}},
      {"xhttp://a.com", {}},
      {"ftp://a.com file:///etc/passwd javascript:alert(1)", {}},
      {"plain words", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(core::find_links(c.line), c.links) << c.line;
}

// An empty line's view may point nowhere (an item with nothing after its marker): nothing to find, and
// nothing read.
TEST(FindLinks, AnEmptyViewFindsNothing) { EXPECT_TRUE(core::find_links(std::string_view()).empty()); }

// The one-scan question a writer asks of each line: none of its stops (here '*') and nothing that may be a
// link. Whenever it says a line holds no link, the finder finds none there either.
TEST(PlainAndLinkless, TellsLinesWithoutStopsOrLinksApart) {
  struct Case {
    std::string line;
    bool plain;
  };
  const Case cases[] = {
      {"", true},
      {"plain words only", true},
      {"a sentence. And another.", true},  // dots after other letters
      {".starts with a dot", true},
      {std::string(100, 'x') + ". far on", true},  // past the first steps of the scan
      {"see www.example.com", false},
      {"SEE WWW.EXAMPLE.COM", false},
      {"a w. alone", false},  // a dot after a w may be "www.": it takes the finder to tell
      {"time: noon", false},
      {"https://example.com", false},
      {"mailto:a@b.c", false},
      {"one * star", false},
      {std::string(100, 'x') + "*", false},
      {"caf\xC3\xA9 na\xC3\xAFve", true},  // bytes beyond ASCII are text
  };
  for (const Case& c : cases) {
    const bool plain = core::plain_and_linkless(c.line, c.line.data() + c.line.size(), &core::prefix_without<'*', ':', '.'>);
    EXPECT_EQ(plain, c.plain) << c.line;
    if (plain) {
      EXPECT_TRUE(core::find_links(c.line).empty()) << c.line;
    }
  }
}

TEST(AddressToOpen, AcceptsOnlyWebAndMailAddresses) {
  struct Case {
    std::string link;
    bool ok;
    std::string address;
  };
  const Case cases[] = {
      {"https://example.com", true, "https://example.com"},
      {"http://a.b/c?d=(e)", true, "http://a.b/c?d=(e)"},
      {"HTTPS://Example.com/X", true, "https://Example.com/X"},
      {"www.example.org", true, "https://www.example.org"},
      {"WWW.example.org", true, "https://WWW.example.org"},
      {"mailto:me@example.com", true, "mailto:me@example.com"},
      {"MailTo:me@example.com", true, "mailto:me@example.com"},
      {"https://a.com/" + E, true, "https://a.com/" + E},
      {"https://", false, ""},
      {"https:///etc/passwd", false, ""},
      {"http:/a.com", false, ""},
      {"mailto:", false, ""},
      {"ftp://a.com", false, ""},
      {"file:///etc/passwd", false, ""},
      {"javascript:alert(1)", false, ""},
      {"-https://a.com", false, ""},
      {"--help", false, ""},
      {"example.com", false, ""},
      {"https://a.com/ x", false, ""},
      {"https://a.com/\nx", false, ""},
      {"https://a.com/\x7F", false, ""},
      {std::string("https://a.com/\0x", 16), false, ""},
      {"https://a.com/\xC2\x85", false, ""},
      {"https://a.com/\xFF", false, ""},
      {"https://a.com/$(id)", false, ""},
      {"https://a.com/;id", false, ""},
      {"https://a.com/[exec id]", false, ""},
      {"https://a.com/\"", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string address = "untouched";
    EXPECT_EQ(core::address_to_open(c.link, &address), c.ok) << c.link;
    EXPECT_EQ(address, c.ok ? c.address : "untouched") << c.link;
  }
}

TEST(AddressToOpen, TakesEveryLinkTheFinderFinds) {
  const std::string line = "a www.x.org (https://en.wikipedia.org/wiki/A_(b)) mailto:z@y.org, " + E +
                           " http://q.r/s?t=u#v.";
  const std::vector<LinkRange> links = core::find_links(line);
  ASSERT_EQ(links.size(), 4u);
  for (const LinkRange& link : links) {
    std::string address;
    EXPECT_TRUE(core::address_to_open(link.text, &address)) << link.text;
  }
}

}  // namespace
