// The note as HTML: a table of notes and the elements written for each, and
// the document around them.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/html_writer.h"

namespace {

struct HtmlCase {
  const char* name;
  std::string content;
  std::vector<core::PlannedRange> ranges;
  std::string html;
};

void PrintTo(const HtmlCase& c, std::ostream* out) { *out << c.name; }

const HtmlCase CASES[] = {
    {"empty_note", "", {}, ""},
    {"line_breaks_and_paragraphs", "a\nb\n\nc\n", {}, "<p>a<br>\nb</p>\n<p>c</p>\n"},
    {"formats", "b i u s\n",
     {{"bold", "1.0", "1.1"}, {"italic", "1.2", "1.3"}, {"underline", "1.4", "1.5"}, {"overstrike", "1.6", "1.7"}},
     "<p><strong>b</strong> <em>i</em> <u>u</u> <s>s</s></p>\n"},
    {"overlapping_formats_nest", "abcdef\n", {{"bold", "1.0", "1.4"}, {"italic", "1.2", "1.6"}},
     "<p><strong>ab<em>cd</em></strong><em>ef</em></p>\n"},
    {"headings", "T\nS\nX\nbody\n",
     {{"heading", "1.0", "1.1"}, {"heading2", "2.0", "2.1"}, {"heading3", "3.0", "3.1"}},
     "<h1>T</h1>\n<h2>S</h2>\n<h3>X</h3>\n<p>body</p>\n"},
    {"markup_in_the_text_is_text", "<script>alert('x')</script> & \"q\"\n", {},
     "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;</p>\n"},
    {"nested_lists_and_tasks",
     "\u2022 a\n    1. b\n    2. c\n\u2610 d\n\u2611 e\n",
     {},
     // Tasks are items of an unordered list, as bullets are.
     "<ul>\n<li>a<ol>\n<li>b</li>\n<li>c</li></ol>\n</li>\n"
     "<li class=\"task\"><input type=\"checkbox\" disabled> d</li>\n"
     "<li class=\"task\"><input type=\"checkbox\" checked disabled> e</li></ul>\n"},
    {"a_numbered_list_keeps_its_first_number", "3. c\n4. d\n", {},
     "<ol start=\"3\">\n<li>c</li>\n<li>d</li></ol>\n"},
    {"links_to_the_web_and_mail_are_anchors",
     "see www.x.org/a?b=1&c=2, mailto:me@x.org and https://y.org.\n", {},
     "<p>see <a href=\"https://www.x.org/a?b=1&amp;c=2\">www.x.org/a?b=1&amp;c=2</a>, "
     "<a href=\"mailto:me@x.org\">mailto:me@x.org</a> and <a href=\"https://y.org\">https://y.org</a>.</p>\n"},
    {"other_schemes_stay_text", "javascript:alert(1) file:///etc/passwd\n", {},
     "<p>javascript:alert(1) file:///etc/passwd</p>\n"},
    {"a_link_across_formats_stays_whole", "https://x.org/ab\n", {{"bold", "1.0", "1.10"}},
     "<p><strong><a href=\"https://x.org/ab\">https://x.</a></strong><a href=\"https://x.org/ab\">org/ab</a></p>\n"},
};

struct HtmlWriterTest : ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlWriterTest, Fragment) {
  const HtmlCase& c = GetParam();
  EXPECT_EQ(core::html_fragment(core::styled_lines(c.content, c.ranges)), c.html);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlWriterTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Written in two parts (as a large note is, on two threads), or cut at every line it can be (as an export
// makes its parts), a note comes out as written in one, wherever
// it may be cut: open paragraphs and lists, numbered lists and headings on either side of the cut.
TEST(HtmlWriterSplitTest, TwoPartsWriteWhatOnePartWrites) {
  struct Note {
    std::string content;
    std::vector<core::PlannedRange> ranges;
  };
  const Note notes[] = {
      {"intro\n3. one\n4. two\n    1. deep\nmiddle\nmore\n5. three\n\u2611 task\nlast\n", {{"bold", "1.0", "6.3"}}},
      {"Title\npara one\npara two\n\n\u2022 a\n    \u2022 b\nTitle\n\u2022 c\ntail www.x.org\n",
       {{"heading", "1.0", "1.5"}, {"heading", "7.0", "7.5"}, {"italic", "3.2", "9.8"}}},
  };
  for (const Note& note : notes) {
    const std::string whole = core::html_document(core::styled_lines(note.content, note.ranges));
    const core::StyledNote styled(note.content, note.ranges);
    EXPECT_EQ(core::html_document(styled, 0), whole);
    int cuts = 0;
    for (std::size_t split = 1; split < styled.size(); ++split) {
      if (!styled.breaks_before(split)) continue;
      EXPECT_EQ(core::html_document(styled, split), whole) << "cut before line " << split + 1 << " of:\n" << note.content;
      ++cuts;
    }
    EXPECT_GT(cuts, 0) << note.content;
    // Cut at every such line at once, as an export makes its parts.
    std::string parts;
    std::size_t from = 0;
    for (std::size_t to = 1; to <= styled.size(); ++to) {
      if (to < styled.size() && !styled.breaks_before(to)) continue;
      core::html_document_part(styled, from, to, &parts);
      from = to;
    }
    EXPECT_EQ(parts, whole) << "cut at every break of:\n" << note.content;
  }
}

TEST(HtmlDocumentTest, IsCompleteTitledAndFetchesNothing) {
  std::string html = core::html_document(core::styled_lines("\n  <b>Plan</b> & more \nbody\n", {}));
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<title>&lt;b&gt;Plan&lt;/b&gt; &amp; more</title>"), std::string::npos);
  EXPECT_NE(html.find("<style>"), std::string::npos);
  for (const char* fetch : {"src=", "<link", "@import", "url("}) EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
  EXPECT_TRUE(html.ends_with("</body>\n</html>\n"));
}

}  // namespace
