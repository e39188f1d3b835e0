// A note's text as lines of styled runs: what the exporters and the clipboard
// write from. Built from the note file's content and format ranges; the list
// markers stay characters of the text. No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <string>
#include <vector>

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

/// Splits `content` (with the editor's closing newline, which makes no line of its own) into lines and
/// gives each character the formats of the ranges over it. A range of an unknown kind, with positions
/// that do not parse, or reaching past the text is cut to the text or left out; ranges of one kind may
/// overlap. Positions count UTF-16 units per line, as Tk does.
std::vector<StyledLine> styled_lines(const std::string& content, const std::vector<PlannedRange>& ranges);

}  // namespace core
