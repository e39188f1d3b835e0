// The note as Markdown: a table of notes, the Markdown written for each, and
// what cmark-gfm (a separate program, run for real) renders from it, which
// must show the note's lines, formats and lists and nothing else.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markdown_writer.h"

namespace {

struct MarkdownCase {
  const char* name;
  std::string content;
  std::vector<core::PlannedRange> ranges;
  std::string markdown;
  std::string html;  // as cmark-gfm renders the Markdown
};

void PrintTo(const MarkdownCase& c, std::ostream* out) { *out << c.name; }

const MarkdownCase CASES[] = {
    {"empty_note", "", {}, "", ""},
    {"a_line_break_is_a_hard_break", "a\nb\n", {}, "a\\\nb\n", "<p>a<br />\nb</p>\n"},
    {"an_empty_line_is_a_paragraph_break", "a\n\nb\n", {}, "a\n\nb\n", "<p>a</p>\n<p>b</p>\n"},
    {"bold", "one two three\n", {{"bold", "1.4", "1.7"}}, "one **two** three\n",
     "<p>one <strong>two</strong> three</p>\n"},
    {"bold_and_italic_together", "x\n", {{"bold", "1.0", "1.1"}, {"italic", "1.0", "1.1"}}, "***x***\n",
     "<p><em><strong>x</strong></em></p>\n"},
    {"overlapping_formats_nest", "abcdef\n", {{"bold", "1.0", "1.4"}, {"italic", "1.2", "1.6"}},
     "**ab*cd***<em>ef</em>\n", "<p><strong>ab<em>cd</em></strong><em>ef</em></p>\n"},
    {"underline_and_strike_through", "u and s\n", {{"underline", "1.0", "1.1"}, {"overstrike", "1.6", "1.7"}},
     "<u>u</u> and ~~s~~\n", "<p><u>u</u> and <del>s</del></p>\n"},
    {"marks_stay_off_the_blanks_around_a_run", "bold next\n", {{"bold", "1.0", "1.5"}}, "**bold** next\n",
     "<p><strong>bold</strong> next</p>\n"},
    {"marks_Markdown_would_not_read_take_tags", "a(x)b\n", {{"bold", "1.1", "1.4"}}, "a<strong>(x)</strong>b\n",
     "<p>a<strong>(x)</strong>b</p>\n"},
    {"headings", "Title\nSub\nSmall\n",
     {{"heading", "1.0", "1.5"}, {"heading2", "2.0", "2.3"}, {"heading3", "3.0", "3.5"}},
     "# Title\n## Sub\n### Small\n", "<h1>Title</h1>\n<h2>Sub</h2>\n<h3>Small</h3>\n"},
    {"markup_in_the_text_stays_text",
     "*not bold* [a](b) <script> & `c` ~s~ a|b \\ _u_\n# not a heading\n- not a list\n2) no\n===\n",
     {},
     "\\*not bold\\* \\[a\\](b) \\<script\\> \\& \\`c\\` \\~s\\~ a\\|b \\\\ \\_u\\_\\\n\\# not a heading\\\n\\- not a "
     "list\\\n2\\) no\\\n\\===\n",
     "<p>*not bold* [a](b) &lt;script&gt; &amp; `c` ~s~ a|b \\ _u_<br />\n# not a heading<br />\n- not a list<br />\n"
     "2) no<br />\n===</p>\n"},
    {"leading_blanks_make_no_code_block", "    four\n", {}, "&#32;&#32;&#32;&#32;four\n", "<p>    four</p>\n"},
    {"lists_and_checklists",
     "\u2022 a\n    \u2022 b\n1. c\n\u2610 d\n\u2611 e\n",
     {},
     "- a\n  - b\n1. c\n- [ ] d\n- [x] e\n",
     "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>\n<ul>\n"
     "<li><input type=\"checkbox\" disabled=\"\" /> d</li>\n"
     "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> e</li>\n</ul>\n"},
    {"a_list_is_set_apart_from_paragraphs", "para\n\u2022 item\npara\n", {}, "para\n\n- item\n\npara\n",
     "<p>para</p>\n<ul>\n<li>item</li>\n</ul>\n<p>para</p>\n"},
    {"formats_in_list_items", "\u2610 buy milk\n", {{"bold", "1.6", "1.10"}}, "- [ ] buy **milk**\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> buy <strong>milk</strong></li>\n</ul>\n"},
    {"links_stay_as_typed", "see https://example.com/a_b?x=1&y=2 and www.x.org.\n", {},
     "see https://example.com/a_b?x=1&y=2 and www.x.org.\n",
     "<p>see <a href=\"https://example.com/a_b?x=1&amp;y=2\">https://example.com/a_b?x=1&amp;y=2</a> and "
     "<a href=\"http://www.x.org\">www.x.org</a>.</p>\n"},
};

/// Runs cmark-gfm on `markdown` as the tests render every export: GitHub's extensions, raw HTML kept.
std::string render(const std::string& markdown) {
  std::string dir = std::filesystem::temp_directory_path() / "pennywren-md-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "mkdtemp failed";
  std::string input = dir + "/note.md";
  std::ofstream(input, std::ios::binary) << markdown;
  std::string command = "cmark-gfm --unsafe -e strikethrough -e tasklist -e autolink '" + input + "'";
  std::string html;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) html.append(buffer, got);
    if (pclose(pipe) != 0) html = "cmark-gfm failed (is it installed? scripts/install-deps --test)";
  }
  std::filesystem::remove_all(dir);
  return html;
}

struct MarkdownWriterTest : ::testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownWriterTest, WritesMarkdownThatRendersAsTheNote) {
  const MarkdownCase& c = GetParam();
  std::string markdown = core::markdown_from(core::styled_lines(c.content, c.ranges));
  EXPECT_EQ(markdown, c.markdown);
  EXPECT_EQ(render(markdown), c.html);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownWriterTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Written in two parts (as a large note is, on two threads), or cut at every line it can be (as an export
// makes its parts), a note comes out as written in one, wherever
// it may be cut: lists numbered and nested on either side, paragraphs, headings and marks across the cut.
TEST(MarkdownWriterSplitTest, TwoPartsWriteWhatOnePartWrites) {
  struct Note {
    std::string content;
    std::vector<core::PlannedRange> ranges;
  };
  const Note notes[] = {
      {"intro\n1. one\n2. two\n    1. deep\nmiddle\n3. three\n\u2610 task\nlast\n", {{"bold", "1.0", "5.3"}}},
      {"Title\npara one\npara two\n\n\u2022 a\n    \u2022 b\nTitle\n\u2022 c\ntail *x*\n",
       {{"heading", "1.0", "1.5"}, {"heading", "7.0", "7.5"}, {"italic", "3.2", "9.4"}}},
      {"a https://x.org/a_b\nb\nc\n2) d\n", {{"underline", "1.0", "4.2"}}},
  };
  for (const Note& note : notes) {
    const std::string whole = core::markdown_from(core::styled_lines(note.content, note.ranges));
    const core::StyledNote styled(note.content, note.ranges);
    int cuts = 0;
    for (std::size_t split = 1; split < styled.size(); ++split) {
      if (!styled.breaks_before(split)) continue;
      EXPECT_EQ(core::markdown_from(styled, split), whole) << "cut before line " << split + 1 << " of:\n" << note.content;
      ++cuts;
    }
    EXPECT_GT(cuts, 0) << note.content;
    // Cut at every such line at once, as an export makes its parts.
    std::string parts;
    std::size_t from = 0;
    for (std::size_t to = 1; to <= styled.size(); ++to) {
      if (to < styled.size() && !styled.breaks_before(to)) continue;
      core::markdown_part(styled, from, to, &parts);
      from = to;
    }
    EXPECT_EQ(parts, whole) << "cut at every break of:\n" << note.content;
  }
}

}  // namespace
