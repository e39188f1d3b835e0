// The writers take most lines (one format range at most, nothing to escape, no link, no list marker)
// without cutting them into runs. Checked against the general path, which cuts every line, on notes made
// of random lines that come near the edges of that shortcut: blanks, punctuation and marks around a
// range's ends, characters Markdown or HTML must escape, links, list markers, digits, characters of two
// bytes and of two UTF-16 units, ranges past a line's end or over several lines.
#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/html_writer.h"
#include "core/markdown_writer.h"
#include "core/styled_text.h"

namespace {

struct RandomNote {
  std::string content;
  std::vector<core::PlannedRange> ranges;
};

/// Returns a note of `lines` random lines, each with up to two ranges, some reaching over the lines below.
RandomNote random_note(std::mt19937& random, int lines) {
  // Pieces a line is made of: mostly words and blanks, then what the shortcut must leave to the general path.
  static const std::vector<std::string> PIECES = {
      "word", "wren", "a", "Sky", " ", " ", "  ", "\t", ".", ",", "!", "(", ")", "'", "\"", "-", "+", "=", "1", "42",
      "*", "_", "#", "[", "]", "<", ">", "&", "~", "|", "`", "\\", "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80",
      "www.wren.org", "https://x.org/a", "mail@x.org", "1. ", "\xE2\x80\xA2 ", "\xE2\x98\x90 ", "    "};
  static const std::vector<std::string> KINDS = {"bold",    "italic",   "underline", "overstrike",
                                                 "heading", "heading2", "heading3",  "unknown"};
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  RandomNote note;
  for (int line = 1; line <= lines; ++line) {
    std::string text;
    const std::size_t pieces = pick(8);
    for (std::size_t p = 0; p < pieces; ++p) {
      // Two pieces in three are plain words and blanks, so that many lines take the shortcut.
      text += pick(3) < 2 ? PIECES[pick(7)] : PIECES[pick(PIECES.size())];
    }
    note.content += text + "\n";
    const long width = static_cast<long>(text.size()) + 3;
    for (std::size_t r = pick(3); r > 0; --r) {
      const long from = static_cast<long>(pick(static_cast<std::size_t>(width)));
      long to = from + 1 + static_cast<long>(pick(static_cast<std::size_t>(width)));
      int end_line = line;
      if (pick(8) == 0) end_line = line + static_cast<int>(pick(3));  // over the lines below, or past the end
      if (pick(10) == 0) to = LONG_MAX / 2;
      note.ranges.push_back(core::PlannedRange{KINDS[pick(KINDS.size())], std::to_string(line) + "." + std::to_string(from),
                                               std::to_string(end_line) + "." + std::to_string(to)});
    }
  }
  return note;
}

TEST(SimpleLinesTest, WritersTakeTheShortcutToWhatTheGeneralPathWrites) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 400; ++round) {
    const RandomNote note = random_note(random, 1 + static_cast<int>(random() % 12));
    const std::vector<core::StyledLine> lines = core::styled_lines(note.content, note.ranges);
    const core::StyledNote styled(note.content, note.ranges);
    std::string markdown;
    core::markdown_part(styled, 0, styled.size(), &markdown);
    ASSERT_EQ(markdown, core::markdown_from(lines)) << note.content;
    std::string html;
    core::html_document_part(styled, 0, styled.size(), &html);
    ASSERT_EQ(html, core::html_document(lines)) << note.content;
  }
}

// The one range on a line is cut where line() cuts it: column by column in UTF-16 units, a character that a
// column splits going before the cut, nothing past the line's end.
TEST(SimpleLinesTest, ASingleSpanIsCutAsTheLinesRunsAre) {
  std::mt19937 random(1218);
  int spans = 0;
  for (int round = 0; round < 400; ++round) {
    const RandomNote note = random_note(random, 1 + static_cast<int>(random() % 6));
    const core::StyledNote styled(note.content, note.ranges);
    core::StyledLine line;
    core::StyledNote::Span span;
    for (std::size_t i = 0; i < styled.size(); ++i) {
      if (!styled.single_span(i, &span)) continue;
      ++spans;
      styled.line(i, &line);
      const std::string_view text = styled.text(i);
      core::StyledLine expected;
      auto add = [&expected](std::string_view part, const core::Styles& styles) {
        if (part.empty()) return;
        if (!expected.runs.empty() && expected.runs.back().styles == styles) {
          std::string_view& last = expected.runs.back().text;
          last = std::string_view(last.data(), last.size() + part.size());
          return;
        }
        expected.runs.push_back(core::StyledRun{part, styles});
      };
      add(text.substr(0, span.from), {});
      add(text.substr(span.from, span.to - span.from), span.styles);
      add(text.substr(span.to), {});
      ASSERT_EQ(line, expected) << "line " << i + 1 << " of:\n" << note.content;
    }
  }
  EXPECT_GT(spans, 1000);
}

}  // namespace
