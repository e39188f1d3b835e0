// The note as lines of styled runs, from its content and format ranges.
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/styled_text.h"

namespace {

core::Styles bold() { return {.bold = true}; }
core::Styles italic() { return {.italic = true}; }
core::Styles bold_italic() { return {.bold = true, .italic = true}; }
core::Styles heading(int level) { return {.heading = level}; }

// Positions are "line.column", with lines from 1, columns from 0 and the end left out: "1.4" to
// "1.7" in "one two three" covers "two".
struct StyledCase {
  const char* name;
  std::string content;
  std::vector<core::PlannedRange> ranges;
  std::vector<core::StyledLine> lines;
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const StyledCase& c, std::ostream* out) { *out << c.name; }

using Runs = std::vector<core::StyledRun>;

const StyledCase CASES[] = {
    {"empty_note_has_no_lines", "", {}, {}},
    {"closing_newline_makes_no_line", "a\n", {}, {{Runs{{"a", {}}}}}},
    {"empty_lines_have_no_runs", "a\n\nb\n", {}, {{Runs{{"a", {}}}}, {Runs{}}, {Runs{{"b", {}}}}}},
    {"a_range_cuts_a_line_in_runs", "one two three\n", {{"bold", "1.4", "1.7"}},
     {{Runs{{"one ", {}}, {"two", bold()}, {" three", {}}}}}},
    {"overlapping_kinds_combine", "abcdef\n", {{"bold", "1.0", "1.4"}, {"italic", "1.2", "1.6"}},
     {{Runs{{"ab", bold()}, {"cd", bold_italic()}, {"ef", italic()}}}}},
    {"overlapping_ranges_of_one_kind_merge", "abcdef\n", {{"bold", "1.0", "1.4"}, {"bold", "1.2", "1.6"}},
     {{Runs{{"abcdef", bold()}}}}},
    {"a_range_over_lines_styles_each", "ab\ncd\n", {{"italic", "1.1", "2.1"}},
     {{Runs{{"a", {}}, {"b", italic()}}}, {Runs{{"c", italic()}, {"d", {}}}}}},
    {"columns_count_utf16_units", "\U0001F600x\u00e9y\n", {{"bold", "1.2", "1.3"}, {"italic", "1.4", "1.5"}},
     {{Runs{{"\U0001F600", {}}, {"x", bold()}, {"\u00e9", {}}, {"y", italic()}}}}},
    {"headings_take_the_largest", "Title\n", {{"heading2", "1.0", "1.5"}, {"heading", "1.0", "1.5"}},
     {{Runs{{"Title", heading(1)}}}}},
    {"a_range_past_the_text_is_cut", "ab\n", {{"bold", "1.1", "9.0"}}, {{Runs{{"a", {}}, {"b", bold()}}}}},
    {"bad_ranges_are_left_out",
     "ab\n",
     {{std::nullopt, "1.0", "1.1"}, {"sparkle", "1.0", "1.1"}, {"bold", "x", "1.1"}, {"bold", "1.1", "1.0"},
      {"bold", "0.0", "1.1"}, {"bold", "1.-1", "1.1"}, {"bold", "5.0", "6.0"}, {"bold", "+1.0", "1.1"},
      {"bold", "1.0x", "1.1"}, {"bold", "1.", "1.1"}, {"bold", ".0", "1.1"}, {"bold", "1.0", "1.1.1"},
      {"bold", "1.0", "1.99999999999999999999"}, {"bold", "-9223372036854775808.0", "1.1"}, {"bold", "1 .0", "1.1"}},
     {{Runs{{"ab", {}}}}}},
    {"positions_read_as_plain_numbers", "abcd\n", {{"bold", "1.-0", "01.001"}, {"italic", "1.3", "1.9223372036854775807"}},
     {{Runs{{"a", bold()}, {"bc", {}}, {"d", italic()}}}}},
    {"every_kind_sets_its_style", "abcdefg\n",
     {{"bold", "1.0", "1.1"}, {"italic", "1.1", "1.2"}, {"underline", "1.2", "1.3"}, {"overstrike", "1.3", "1.4"},
      {"heading", "1.4", "1.5"}, {"heading2", "1.5", "1.6"}, {"heading3", "1.6", "1.7"}},
     {{Runs{{"a", bold()},
            {"b", italic()},
            {"c", {.underline = true}},
            {"d", {.overstrike = true}},
            {"e", heading(1)},
            {"f", heading(2)},
            {"g", heading(3)}}}}},
    {"only_the_kinds_exact_names_count", "abc\n",
     {{"", "1.0", "1.3"}, {"Bold", "1.0", "1.3"}, {"bolt", "1.0", "1.3"}, {"boldx", "1.0", "1.3"},
      {"italics", "1.0", "1.3"}, {"heading1", "1.0", "1.3"}, {"heading4", "1.0", "1.3"}, {"heading22", "1.0", "1.3"},
      {"underlinE", "1.0", "1.3"}, {"overstrike ", "1.0", "1.3"}, {std::string("bo\0d", 4), "1.0", "1.3"}},
     {{Runs{{"abc", {}}}}}},
    {"ranges_in_any_line_order", "ab\ncd\nef\n",
     {{"bold", "1.0", "1.1"}, {"bold", "3.0", "3.1"}, {"italic", "2.0", "2.1"}, {"italic", "1.1", "1.2"}},
     {{Runs{{"a", bold()}, {"b", italic()}}}, {Runs{{"c", italic()}, {"d", {}}}}, {Runs{{"e", bold()}, {"f", {}}}}}},
    {"text_without_closing_newline_keeps_its_last_line", "a\nb", {}, {{Runs{{"a", {}}}}, {Runs{{"b", {}}}}}},
};

struct StyledTextTest : ::testing::TestWithParam<StyledCase> {};

TEST_P(StyledTextTest, Lines) {
  const StyledCase& c = GetParam();
  std::vector<core::StyledLine> lines = core::styled_lines(c.content, c.ranges);
  // The sizes are asserted, not just expected, because the loops below index both lists by the
  // same number.
  ASSERT_EQ(lines.size(), c.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].runs.size(), c.lines[i].runs.size()) << "line " << i + 1 << ": " << lines[i].text();
    for (std::size_t r = 0; r < lines[i].runs.size(); ++r) {
      EXPECT_EQ(lines[i].runs[r].text, c.lines[i].runs[r].text) << "line " << i + 1 << " run " << r;
      EXPECT_TRUE(lines[i].runs[r].styles == c.lines[i].runs[r].styles) << "line " << i + 1 << " run " << r;
    }
  }
}

// GoogleTest takes only letters, digits and underscores in these names, so a case's `name` must
// keep to them and be unique in the table.
INSTANTIATE_TEST_SUITE_P(Cases, StyledTextTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer may start afresh only below a paragraph or a heading: below a list item or an empty line, what
// is open depends on the lines further up.
// Lines long and short, with characters of one to four bytes anywhere (before, across and after the
// 16-byte steps the note is read in), each with a bold range: every line's runs, and its single span, cut
// where a plain walk over its characters says the range's columns fall.
TEST(StyledNoteTest, RangesCutLinesWhereTheirColumnsFallInLongAndShortLines) {
  // In bytes these are 1, 1, 2, 3 and 4 long; in columns each counts one, except the emoji, which
  // counts two.
  const std::string PIECES[] = {"a", " ", "\u00e9", "\u2014", "\U0001F600"};
  // A fixed seed gives the same lines on each run, so a failing line number can be looked at
  // again.
  unsigned seed = 7;
  // A linear congruential generator on wrapping unsigned arithmetic. The division drops the low 16
  // bits, which repeat after short periods; the result lies in [0, below).
  auto next = [&seed](unsigned below) { return (seed = seed * 1103515245u + 12345u) / 65536u % below; };
  std::vector<std::string> texts;
  std::vector<std::pair<long, long>> columns;
  std::string content;
  std::vector<core::PlannedRange> ranges;
  for (int line = 0; line < 400; ++line) {
    std::string text;
    // From 0 to 59 pieces, so empty lines turn up too.
    const unsigned length = next(60);
    // Seven draws in ten give a plain "a" and the rest pick among all five pieces, which leaves
    // long ASCII stretches broken at odd places by longer characters.
    for (unsigned c = 0; c < length; ++c) text += PIECES[next(10) < 7 ? 0 : next(5)];
    // `from` may lie beyond the end of a short line, and `to` is 1 to 30 columns further on. The
    // range is never empty in columns, though it may cover no bytes.
    const long from = next(70);
    const long to = from + 1 + next(30);
    texts.push_back(text);
    columns.emplace_back(from, to);
    content += text + "\n";
    const std::string row = std::to_string(line + 1) + ".";
    ranges.push_back({"bold", row + std::to_string(from), row + std::to_string(to)});
  }
  // The byte where a cut at `column` falls, one character at a time.
  auto byte_at = [](const std::string& text, long column) {
    std::size_t byte = 0;
    long units = 0;
    // Stops at the end of the text, so a column past it gives text.size(). A column inside an
    // emoji lands after it: for "a" and an emoji, column 2 takes the units from 1 to 3 and returns
    // byte 5.
    while (byte < text.size() && units < column) {
      const unsigned char lead = static_cast<unsigned char>(text[byte]);
      // The lead byte alone gives the length, which holds because the lines are joined from whole,
      // valid characters.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      units += length == 4 ? 2 : 1;
      byte += length;
    }
    return byte;
  };
  const core::StyledNote note(content, ranges);
  ASSERT_EQ(note.size(), texts.size());
  // Reused for all lines; runs left over from the line before would show in the size check below.
  core::StyledLine line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::size_t from = byte_at(text, columns[i].first);
    const std::size_t to = byte_at(text, columns[i].second);
    core::StyledNote::Span span;
    // Expected to succeed even where the range covers no bytes; `from` and `to` are then equal.
    ASSERT_TRUE(note.single_span(i, &span));
    EXPECT_EQ(span.from, from) << "line " << i + 1;
    EXPECT_EQ(span.to, to) << "line " << i + 1;
    // The whole line plain where the range cuts nothing out (inside a character of two units).
    Runs expected;
    // With an emoji first, columns 1 and 2 both fall at byte 4, so nothing is bold. The same
    // happens when the range starts past the end.
    if (to == from) {
      // An empty line has no runs at all, rather than one empty run.
      if (!text.empty()) expected.push_back({text, {}});
    } else {
      if (from > 0) expected.push_back({std::string_view(text).substr(0, from), {}});
      expected.push_back({std::string_view(text).substr(from, to - from), bold()});
      if (to < text.size()) expected.push_back({std::string_view(text).substr(to), {}});
    }
    note.line(i, &line);
    ASSERT_EQ(line.runs.size(), expected.size()) << "line " << i + 1;
    for (std::size_t r = 0; r < expected.size(); ++r) {
      EXPECT_EQ(line.runs[r].text, expected[r].text) << "line " << i + 1 << " run " << r;
      EXPECT_TRUE(line.runs[r].styles == expected[r].styles) << "line " << i + 1 << " run " << r;
    }
  }
}

TEST(StyledNoteTest, BreaksOnlyBelowParagraphsAndHeadings) {
  const std::string content = "para\nTitle\n\u2022 item\n\nnext\nlast\n";
  const core::StyledNote note(content, {{"heading", "2.0", "2.5"}});
  const bool breaks[] = {false, true, true, false, false, true};
  ASSERT_EQ(note.size(), std::size(breaks));
  for (std::size_t line = 0; line < note.size(); ++line) EXPECT_EQ(note.breaks_before(line), breaks[line]) << line;
  EXPECT_EQ(note.middle_break(), 0u) << "a small note is written in one part";
}

TEST(StyledNoteTest, ALargeNoteBreaksNearItsMiddle) {
  std::string content;
  // Each third line is a list item, so the line after it (i % 3 == 1) is no place to break, and
  // the search for the middle has to step around such lines.
  for (int i = 0; i < 8000; ++i) content += i % 3 == 0 ? "\u2022 an item of the list, long enough\n" : "a line of a paragraph, long enough\n";
  const core::StyledNote note(content, {});
  const std::size_t split = note.middle_break();
  EXPECT_TRUE(note.breaks_before(split));
  EXPECT_NEAR(static_cast<double>(split), note.size() / 2.0, 8);
}

TEST(StyledNoteTest, ALargeNoteBreaksIntoPartsOfAboutTheSizeAsked) {
  std::string content;
  for (int i = 0; i < 8000; ++i) content += i % 3 == 0 ? "\u2022 an item of the list, long enough\n" : "a line of a paragraph, long enough\n";
  const core::StyledNote note(content, {});
  constexpr std::size_t PART = 32 * 1024;
  const std::vector<std::size_t> breaks = note.breaks(PART);
  // The 8000 lines of 35 or 37 bytes come to about 285,000 bytes, so bytes() / PART is 8 and at
  // least 7 breaks are required.
  ASSERT_GE(breaks.size(), note.bytes() / PART - 1);
  // Every part, the last one too, is of about the size asked.
  std::size_t start = 0;
  // Runs once more than there are breaks: the last part ends at the end of the note.
  for (std::size_t k = 0; k <= breaks.size(); ++k) {
    // text() gives a view into `content`, so the difference of the two pointers is the byte where
    // the line starts. `content` must therefore stay alive and unchanged as long as the note is
    // used.
    const std::size_t end = k < breaks.size() ? static_cast<std::size_t>(note.text(breaks[k]).data() - content.data()) : note.bytes();
    if (k < breaks.size()) {
      EXPECT_TRUE(note.breaks_before(breaks[k])) << k;
    }
    EXPECT_GT(end, start) << k;
    // With the limits here a part may have 16384 to 49152 bytes.
    EXPECT_GE(end - start, PART / 2) << k;
    EXPECT_LE(end - start, PART * 3 / 2) << k;
    start = end;
  }
  EXPECT_TRUE(note.breaks(note.bytes()).empty()) << "a note of one part has no break";
  // A size of 0 must give no breaks rather than a division by zero or endless parts.
  EXPECT_TRUE(core::StyledNote(content, {}).breaks(0).empty());
}

// Each part is lines [from, to) written as "from-to;"; their joining shows the order they were handed in.
struct PartMakerCase {
  const char* name;
  // The lines where a new part begins, without the first line and the end: {3, 6} over 10 lines
  // gives "0-3;3-6;6-10;".
  std::vector<std::size_t> bounds;
  int helpers;
  bool started_later = false;  // the helpers wait for the parts first, as an export's do
};

TEST(PartMakerTest, HandsOverEveryPartInOrderWithOrWithoutHelpers) {
  const PartMakerCase cases[] = {
      {"one part, made by the asking thread", {}, 2},
      {"many parts, no helper", {1, 2, 5, 9}, 0},
      {"many parts, one helper", {1, 2, 5, 9}, 1},
      {"many parts, two helpers", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2},
      {"many parts, one helper started before them", {3, 6}, 1, true},
  };
  for (const PartMakerCase& c : cases) {
    auto write = [](std::size_t from, std::size_t to, std::string* out) {
      *out += std::to_string(from) + "-" + std::to_string(to) + ";";
    };
    // Just one of the two is filled in each round: either the constructor gets the parts with the
    // helpers, or the helpers exist first and start() brings the parts.
    std::optional<core::PartMaker> made_at_once;
    std::optional<core::PartMaker> started_later;
    if (c.started_later) {
      started_later.emplace(c.helpers);
      started_later->start(c.bounds, 10, write);
    } else {
      made_at_once.emplace(c.bounds, 10, write, c.helpers);
    }
    core::PartMaker& parts = c.started_later ? *started_later : *made_at_once;
    std::string joined;
    std::string expected;
    std::size_t from = 0;
    // The comma keeps both steps in the loop's body: the text uses the old `from`, which then
    // moves to this bound.
    for (std::size_t to : c.bounds) expected += std::to_string(from) + "-" + std::to_string(to) + ";", from = to;
    expected += std::to_string(from) + "-10;";
    bool last = false;
    std::vector<const std::string*> got;
    std::size_t handed = 0;
    while (!last) {
      parts.next(&got, &last);
      // Each call has to bring at least one part; it may bring several, and `last` comes with the
      // final ones.
      EXPECT_FALSE(got.empty()) << c.name;
      for (const std::string* part : got) joined += *part;
      handed += got.size();
    }
    EXPECT_EQ(joined, expected) << c.name;
    EXPECT_EQ(handed, parts.size()) << c.name;
  }
}

TEST(PartMakerTest, HelpersNeverStartedEndWithIt) {
  // What is tested is the destructor: helpers still waiting for parts must be let go there, or the
  // test could hang.
  core::PartMaker parts(2);  // as when the note cannot be read into parts: destroyed before start()
  EXPECT_EQ(parts.size(), 0u);
}

TEST(PartMakerTest, WhatMakingAPartThrowsGoesToTheAskingThread) {
  for (int helpers : {0, 2}) {
    core::PartMaker parts({1, 2, 3}, 4, [](std::size_t from, std::size_t, std::string* out) {
      // Only part 2-3 fails. With helpers it may be made on another thread, where an exception
      // that escaped would end the program, so it has to be kept and thrown again from next().
      if (from == 2) throw std::runtime_error("no room");
      *out = "x";
    }, helpers);
    bool last = false;
    std::vector<const std::string*> got;
    try {
      while (!last) parts.next(&got, &last);
      // Reached only if next() reported the last part without throwing.
      ADD_FAILURE() << "the failure is not handed on, helpers " << helpers;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no room");
    }
  }
}

}  // namespace
