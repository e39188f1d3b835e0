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

/// Returns markdown_from of the note's lines, read one at a time.
std::string markdown_from(const StyledNote& note);

}  // namespace core
