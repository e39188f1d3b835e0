// A note's text as lines of styled runs: what the exporters and the clipboard
// write from. Built from the note file's content and format ranges; the list
// markers stay characters of the text. No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/list_rules.h"
#include "core/note_file.h"

namespace core {

/// The formats on a run of text.
struct Styles {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool overstrike = false;
  int heading = 0;  // 0 none, 1 "heading", 2 "heading2", 3 "heading3" (the largest one present wins)
  bool operator==(const Styles&) const = default;
};

/// A run of text with one set of formats, UTF-8.
struct StyledRun {
  std::string text;
  Styles styles;
  bool operator==(const StyledRun&) const = default;
};

/// One line of the note: its runs in order (none for an empty line), neighbours always differing in style.
struct StyledLine {
  std::vector<StyledRun> runs;
  /// Returns the line's text.
  std::string text() const;
  bool operator==(const StyledLine&) const = default;
};

/// What a line is to a writer: empty, a paragraph's line, a heading (non-blank text wholly in heading
/// formats, the first run's size) or a list item (list_rules.h; an item is never a heading).
struct LineBlock {
  enum class Kind { empty, paragraph, heading, item };
  Kind kind = Kind::empty;
  int heading = 0;
  std::optional<ListItem> item;
};

/// Returns the bytes of the lines' texts, all told (room for a writer's output to start from).
std::size_t text_bytes(const std::vector<StyledLine>& lines);

/// Returns what `line` is.
LineBlock line_block(const StyledLine& line);

/// Returns the runs of `line` after its first `bytes` bytes (an item's text after its marker).
std::vector<StyledRun> runs_after(const StyledLine& line, std::size_t bytes);

/// The formats a writer marks inline, in the order they open when they start together and last as long.
enum class Mark { strike, bold, italic, underline };
inline constexpr int MARK_COUNT = 4;

/// A piece of a line's inline content: text, or a mark opening or closing.
struct InlineToken {
  enum class Kind { text, open, close };
  Kind kind = Kind::text;
  std::string_view text;   // text: a part of the content
  std::size_t offset = 0;  // text: where it starts in the content, in bytes
  Mark mark = Mark::bold;  // open, close
  int pair = 0;            // open, close: the same number for a mark's opening and its closing
};

/// Cuts `runs` (whose texts, one after another, are `content`) into text and marks, properly nested: a mark
/// that ends inside another's span closes that one too, which opens again after it; of marks starting
/// together the one that lasts longest opens first. Blanks at the edges of a run stay outside the marks
/// that start or end there, and blanks alone carry only the marks of both neighbours. Headings are no
/// inline mark.
std::vector<InlineToken> inline_tokens(const std::string& content, const std::vector<StyledRun>& runs);

/// Splits `content` (with the editor's closing newline, which makes no line of its own) into lines and
/// gives each character the formats of the ranges over it. A range of an unknown kind, with positions
/// that do not parse, or reaching past the text is cut to the text or left out; ranges of one kind may
/// overlap. Positions count UTF-16 units per line, as Tk does.
std::vector<StyledLine> styled_lines(const std::string& content, const std::vector<PlannedRange>& ranges);

}  // namespace core
