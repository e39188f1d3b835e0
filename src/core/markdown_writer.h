// A note as GitHub Flavored Markdown: headings, bold, italic, strike-through,
// underline, lists and checklists, links as typed, and every other character
// that Markdown would read as markup escaped. No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <string>
#include <vector>

#include "core/styled_text.h"

namespace core {

/// Returns the lines as Markdown that renders (cmark-gfm with its strikethrough, tasklist and autolink
/// extensions, raw HTML allowed for underline) to the same lines, formats and lists:
///  - a line wholly in a heading is "# ", "## " or "### " and its text;
///  - bold is **…**, italic *…*, both ***…***, strike-through ~~…~~, underline <u>…</u>; where Markdown's
///    rules would not read the marks as such (a mark between a letter and a bracket, say), the run takes
///    the HTML tag instead (<strong>, <em>, <del>);
///  - a line break is a hard break ("\" at the line's end), an empty line a paragraph break; a blank line
///    sets a list apart from the paragraph before or after it;
///  - list items take "- ", "N. ", "- [ ] " and "- [x] ", nested by their indentation;
///  - web and mail addresses stay as typed; everything else Markdown could read as markup is escaped.
std::string markdown_from(const std::vector<StyledLine>& lines);

/// Returns markdown_from of the note's lines, read one at a time; a large note's two halves at once, on
/// this thread and another (StyledNote::middle_break).
std::string markdown_from(const StyledNote& note);

/// Returns markdown_from of the note's lines, written in one part when `split` is 0, else in two at once:
/// the lines before line `split` and those from it on, where `note.breaks_before(split)` must hold.
std::string markdown_from(const StyledNote& note, std::size_t split);

/// Appends the Markdown of lines [from, to) of `note` to `out`, as a part of markdown_from(note): parts
/// cut at lines that breaks_before (or at the note's ends), written one after another, make it whole.
void markdown_part(const StyledNote& note, std::size_t from, std::size_t to, std::string* out);

}  // namespace core
