// A note as HTML: a whole document for export, or the body's part alone for
// the clipboard. Every character of the note is text, never markup; links
// become anchors only for the addresses the program would open. No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <string>
#include <vector>

#include "core/styled_text.h"

namespace core {

/// Returns the lines as HTML elements: headings h1–h3; paragraphs whose line breaks are <br>, an empty
/// line closing one; strong, em, u and s; lists as ul and ol nested by indentation, tasks with disabled
/// checkboxes; links as <a href> for http, https and mailto (link_finder.h's address_to_open). Everything
/// else is escaped.
std::string html_fragment(const std::vector<StyledLine>& lines);

/// Returns a complete UTF-8 document: <!DOCTYPE html>, <meta charset="utf-8">, a <title> from the note's
/// first non-blank line, a small print-friendly style sheet of its own (nothing is fetched from
/// elsewhere), and html_fragment in its body.
std::string html_document(const std::vector<StyledLine>& lines);

/// Returns html_document of the note's lines, read one at a time; a large note's two halves at once, on
/// this thread and another (StyledNote::middle_break).
std::string html_document(const StyledNote& note);

/// Returns html_document of the note's lines, written in one part when `split` is 0, else in two at once:
/// the lines before line `split` and those from it on, where `note.breaks_before(split)` must hold.
std::string html_document(const StyledNote& note, std::size_t split);

/// Appends lines [from, to) of `note` to `out` as a part of html_document(note): parts cut at lines that
/// breaks_before (or at the note's ends), written one after another, make it whole.
void html_document_part(const StyledNote& note, std::size_t from, std::size_t to, std::string* out);

/// Returns `text` with &, <, >, " and ' written as character references.
std::string escape_html(std::string_view text);

/// Appends `text` to `out` as escape_html writes it.
void append_escaped_html(std::string& out, std::string_view text);

}  // namespace core
