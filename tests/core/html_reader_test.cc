// Formatted text from clipboard HTML: a table of HTML and the text and ranges
// read from it, then the limits, the encodings, and the round trip through the
// program's own HTML writer.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/html_reader.h"
#include "core/html_writer.h"
#include "core/note_file.h"
#include "core/styled_text.h"

namespace {

/// Writes ranges as "kind start end", sorted: the order the reader closes them in is its own business.
std::vector<std::string> described(const std::vector<core::PlannedRange>& ranges) {
  std::vector<std::string> out;
  // A range's type is optional, so a missing one is written as "?", which matches no expected
  // string and makes the comparison fail visibly. Start and end are "line.column" strings already
  // and are copied through unchanged.
  for (const core::PlannedRange& range : ranges) out.push_back(range.type.value_or("?") + " " + range.start + " " + range.end);
  // The sort compares text, not positions: "bold 1.10 1.11" comes before "bold 1.2 1.3", and
  // "heading 1.0 1.3" before "heading2 2.0 2.3" because a space sorts before a digit. Expected
  // lists must be written in that order.
  std::sort(out.begin(), out.end());
  return out;
}

// One row of the table: the HTML handed to the reader and what must come out of it. The name
// doubles as the suffix of the generated test's name.
struct ReadCase {
  const char* name;
  std::string html;
  std::string text;
  std::vector<std::string> ranges;  // sorted, as described() writes them
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

const ReadCase CASES[] = {
    {"plain_text", "hello world", "hello world", {}},
    {"each_tag",
     "<b>b</b> <strong>s</strong> <i>i</i> <em>e</em> <u>u</u> <s>s</s> <strike>k</strike> <del>d</del>",
     "b s i e u s k d",
     {"bold 1.0 1.1", "bold 1.2 1.3", "italic 1.4 1.5", "italic 1.6 1.7", "overstrike 1.10 1.11",
      "overstrike 1.12 1.13", "overstrike 1.14 1.15", "underline 1.8 1.9"}},
    {"upper_case_tags", "<B>x</B><I>y</I>", "xy", {"bold 1.0 1.1", "italic 1.1 1.2"}},
    {"headings_are_lines", "<h1>One</h1><h2>Two</h2><h3>Three</h3>body",
     "One\nTwo\nThree\nbody",
     {"heading 1.0 1.3", "heading2 2.0 2.3", "heading3 3.0 3.5"}},
    {"nested_formats", "<b>a<i>b<u>c</u></i></b>d",
     "abcd",
     {"bold 1.0 1.3", "italic 1.1 1.3", "underline 1.2 1.3"}},
    {"a_format_nested_in_itself_is_one_range", "<b>a<strong>b</strong>c</b>", "abc", {"bold 1.0 1.3"}},
    {"bold_inside_a_heading", "<h2>a <b>b</b></h2>", "a b", {"bold 1.2 1.3", "heading2 1.0 1.3"}},
    {"the_innermost_heading_wins", "<h1>a<h3>b</h3></h1>", "a\nb", {"heading 1.0 1.1", "heading3 2.0 2.1"}},
    {"formats_stop_at_line_breaks", "<b>one<br>two</b>", "one\ntwo", {"bold 1.0 1.3", "bold 2.0 2.3"}},
    {"unknown_tags_are_text_holders", "<span>a</span><font color=red>b</font><custom-tag>c</custom-tag>", "abc", {}},
    {"entities_are_decoded", "&lt;b&gt; &amp; &quot;&eacute;&#233;&#x1F600;", "<b> & \"\u00e9\u00e9\U0001F600", {}},
    {"markup_looking_text_stays_text", "1 &lt; 2 <b>&lt;i&gt;</b>", "1 < 2 <i>", {"bold 1.6 1.9"}},
    {"scripts_styles_comments_and_head_dropped",
     "<html><head><title>T</title><style>b{}</style><script>alert(1)</script></head>"
     "<body>a<!-- hidden --><script>document.write('x')</script><style>p{}</style>b<noscript>n</noscript></body></html>",
     "ab", {}},
    // The space kept of "c </b>  d" is the first, inside the bold.
    {"white_space_collapses", "  a \n\t b  <b> c </b>  d  ", "a b c d", {"bold 1.4 1.6"}},
    {"the_space_between_formats_stays", "<b>a</b> <i>b</i>", "a b", {"bold 1.0 1.1", "italic 1.2 1.3"}},
    {"a_space_inside_a_format_takes_it", "<b>a </b>b", "a b", {"bold 1.0 1.2"}},
    {"no_break_spaces_are_spaces", "a&nbsp;&nbsp;b", "a  b", {}},
    {"pre_keeps_white_space", "<pre>a  b\n\tc\r\nd</pre>", "a  b\n\tc\nd", {}},
    {"blocks_break_lines", "<div>a</div><div>b</div>c<li>d</li><table><tr><td>e</td><td>f</td></tr><tr><td>g</td></tr></table>",
     "a\nb\nc\nd\ne f\ng", {}},
    {"paragraphs_in_a_row_leave_an_empty_line", "<p>a</p><p>b</p><h1>c</h1><p>d</p>", "a\n\nb\nc\nd",
     {"heading 4.0 4.1"}},
    {"line_breaks", "a<br>b<br><br>c", "a\nb\n\nc", {}},
    {"blank_lines_at_the_edges_go", "<br><p></p><div>a</div><br><br>", "a", {}},
    {"nested_blocks_break_once", "<div><div><p>a</p></div></div><div>b</div>", "a\nb", {}},
    {"lists_are_lines", "<ul><li>one</li><li><b>two</b></li></ul>", "one\ntwo", {"bold 2.0 2.3"}},
    {"style_attributes",
     "<span style=\"font-weight:700\">a</span><span style='font-style: italic'>b</span>"
     "<span style=\"text-decoration: underline line-through\">c</span><span style=\"FONT-WEIGHT: bold !important\">d</span>",
     "abcd",
     {"bold 1.0 1.1", "bold 1.3 1.4", "italic 1.1 1.2", "overstrike 1.2 1.3", "underline 1.2 1.3"}},
    // What a word processor wraps a whole selection in: a bold element whose style says otherwise.
    {"a_style_can_turn_a_format_off", "<b style=\"font-weight:normal\">a<b>b</b></b><i style=\"font-style:normal\">c</i>",
     "abc", {"bold 1.1 1.2"}},
    {"columns_count_utf16_units", "\U0001F600<b>\u00e9x</b>", "\U0001F600\u00e9x", {"bold 1.2 1.4"}},
    // libxml2 ends the italic where the bold ends (a browser would carry it on).
    {"malformed_html_keeps_its_text", "<b>a<i>b</b>c</i><p>d<div", "abc\nd", {"bold 1.0 1.2", "italic 1.1 1.2"}},
    {"unclosed_tags_end_with_the_text", "<b>a<i>b", "ab", {"bold 1.0 1.2", "italic 1.1 1.2"}},
    {"only_markup", "<b></b><i> </i><script>x</script>", "", {}},
    {"empty", "", "", {}},
};

struct HtmlReaderTest : ::testing::TestWithParam<ReadCase> {};

TEST_P(HtmlReaderTest, ReadsTextAndRanges) {
  const ReadCase& c = GetParam();
  core::HtmlText read = core::read_html(c.html);
  EXPECT_EQ(read.text, c.text);
  EXPECT_EQ(described(read.ranges), c.ranges);
  // The rows are tiny and read with the default limits, so a reported cut here would be a false
  // alarm.
  EXPECT_FALSE(read.cuts.any());
}

// The row's name becomes the end of the test name, as in
// Cases/HtmlReaderTest.ReadsTextAndRanges/plain_text. Names must therefore be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlReaderTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The encodings the HTML may come in.
struct EncodingCase {
  const char* name;
  // A std::string and not a char pointer, because the UTF-16 rows contain zero bytes that would
  // end a C string early.
  std::string html;
  std::string text;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

/// Returns `text` (ASCII and Latin-1 code points only, as UTF-8) as UTF-16 with a byte-order mark.
std::string utf16(const std::u16string& text, bool big_endian) {
  // Neither mark contains a zero byte, so building the string from a literal keeps both of its
  // bytes.
  std::string out = big_endian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (char16_t unit : text) {
    // Each unit is split into two bytes and written in the chosen order: é is U+00E9, giving 00 E9
    // in big endian and E9 00 in little endian.
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    if (big_endian) {
      out += high;
      out += low;
    } else {
      out += low;
      out += high;
    }
  }
  return out;
}

// In the malformed row FF can't start a character, and C3 lacks its continuation byte because "("
// follows, so each becomes one U+FFFD and the "(" survives. ED A0 80 would encode a surrogate,
// which UTF-8 forbids, and gives one U+FFFD for each of its three bytes.
const EncodingCase ENCODINGS[] = {
    {"utf8_without_a_charset", "<b>caf\xC3\xA9</b>", "caf\u00e9"},
    {"utf8_with_a_meta", "<meta charset=\"utf-8\"><b>caf\xC3\xA9</b>", "caf\u00e9"},
    {"latin1_by_its_meta", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><b>caf\xE9</b>",
     "caf\u00e9"},
    {"utf16_little_endian", utf16(u"<b>caf\u00e9</b>", false), "caf\u00e9"},
    {"utf16_big_endian", utf16(u"<b>caf\u00e9</b>", true), "caf\u00e9"},
    {"malformed_utf8_becomes_replacement_characters", "a\xFF\xC3(b\xED\xA0\x80", "a\uFFFD\uFFFD(b\uFFFD\uFFFD\uFFFD"},
};

struct HtmlEncodingTest : ::testing::TestWithParam<EncodingCase> {};

TEST_P(HtmlEncodingTest, GivesUtf8) {
  const EncodingCase& c = GetParam();
  core::HtmlText read = core::read_html(c.html);
  EXPECT_EQ(read.text, c.text);
  EXPECT_TRUE(core::is_valid_utf8(read.text));
}

INSTANTIATE_TEST_SUITE_P(Encodings, HtmlEncodingTest, ::testing::ValuesIn(ENCODINGS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlReaderLimitsTest, DeepNestingKeepsTheTextWithoutItsDeeperFormats) {
  core::HtmlLimits limits;
  // html, body, b and i use up the four levels. The u and s elements lie deeper, so they lose
  // their ranges, but their text "c" and "d" stays and still counts as bold and italic.
  limits.max_depth = 4;
  // html and body count as two of the four.
  core::HtmlText read = core::read_html("<b>a<i>b<u>c<s>d</s></u></i></b>e", limits);
  EXPECT_EQ(read.text, "abcde");
  EXPECT_EQ(described(read.ranges), (std::vector<std::string>{"bold 1.0 1.4", "italic 1.1 1.4"}));
  EXPECT_TRUE(read.cuts.depth);
  EXPECT_FALSE(read.cuts.html);
  EXPECT_FALSE(read.cuts.text);
}

TEST(HtmlReaderLimitsTest, AMillionNestedElementsNeitherCrashNorHang) {
  std::string html;
  // The tags alternate and are never closed, about 4 MB in all, so it is the depth limit that is
  // reached and not the 8 MiB one on the HTML. The text sits in the innermost element, where it
  // must still be found, and the many nested bolds must merge into one range.
  for (int i = 0; i < 1000000; ++i) html += i % 2 == 0 ? "<b>" : "<div>";
  html += "deep";
  core::HtmlText read = core::read_html(html);
  EXPECT_EQ(read.text, "deep");
  EXPECT_EQ(described(read.ranges), (std::vector<std::string>{"bold 1.0 1.4"}));
  EXPECT_TRUE(read.cuts.depth);
}

TEST(HtmlReaderLimitsTest, LongHtmlIsCutAtAWholeCharacter) {
  core::HtmlLimits limits;
  // "<b>ab" takes five bytes and the first é bytes six and seven. The second é would need bytes
  // eight and nine, so the cut falls back to seven.
  limits.max_html_bytes = 8;
  core::HtmlText read = core::read_html("<b>ab\u00e9\u00e9cd</b>", limits);  // the 8th byte begins the second é
  EXPECT_EQ(read.text, "ab\u00e9");
  EXPECT_TRUE(read.cuts.html);
}

TEST(HtmlReaderLimitsTest, LongTextIsCutAtAWholeCharacterWithItsRangesInside) {
  core::HtmlLimits limits;
  // "ab" and one é make four bytes, and the second é would make six. Reading ends there: the "c"
  // that would fit into the fifth byte is not taken, and the bold ends at 1.3 instead of 1.4.
  limits.max_text_bytes = 5;
  core::HtmlText read = core::read_html("<b>ab\u00e9\u00e9</b>cd", limits);
  EXPECT_EQ(read.text, "ab\u00e9");
  EXPECT_EQ(described(read.ranges), (std::vector<std::string>{"bold 1.0 1.3"}));
  EXPECT_TRUE(read.cuts.text);
}

TEST(HtmlReaderLimitsTest, TenMegabytesOfHtmlStopAtTheLimits) {
  std::string html = "<p>";
  while (html.size() < 10'000'000) html += "<b>word</b> <i>and</i> more words &amp; things<br>\n";
  // Both limits are reached: 10 MB is more than 8 MiB, and what is kept of it, at 29 bytes of text
  // for each 51 of HTML, still holds far more than 1 MiB of text.
  core::HtmlText read = core::read_html(html);
  EXPECT_TRUE(read.cuts.html);
  EXPECT_TRUE(read.cuts.text);
  EXPECT_LE(read.text.size(), core::HtmlLimits{}.max_text_bytes);
  // The slack of 64 bytes covers more than one 29-byte line of text, so this fails if the reader
  // stops well short of the limit.
  EXPECT_GT(read.text.size(), core::HtmlLimits{}.max_text_bytes - 64);
  EXPECT_FALSE(read.ranges.empty());
}

TEST(HtmlReaderLimitsTest, TheCutsAreNamed) {
  core::HtmlCuts cuts;
  // Fresh cuts have no flag set, and the description is then empty.
  EXPECT_EQ(core::describe_cuts(cuts), "");
  cuts.html = cuts.depth = cuts.text = true;
  EXPECT_EQ(core::describe_cuts(cuts),
            "the HTML beyond its first 8 MiB left out, formats nested deeper than 256 elements left out, "
            "the text beyond its first 1 MiB left out");
}

// What the program's own copy writes reads back as the same text and formats.
TEST(HtmlReaderTest, ReadsWhatTheWriterWrites) {
  const std::string content = "Title\nfirst line\nsecond b i\n\nnext paragraph\n";
  const std::vector<core::PlannedRange> ranges = {
      {"heading", "1.0", "1.5"}, {"bold", "3.7", "3.8"}, {"italic", "3.9", "3.10"}, {"underline", "5.0", "5.4"}};
  std::string html = core::html_fragment(core::styled_lines(content, ranges));
  core::HtmlText read = core::read_html(html);
  // The reader drops line breaks at the end of the text, so the final newline is added back before
  // comparing.
  EXPECT_EQ(read.text + "\n", content);
  EXPECT_EQ(described(read.ranges), described(ranges));
}

}  // namespace
