// Formatted text from HTML another program offers on the clipboard: the text a
// browser would show and the formats the program has (bold, italic, underline,
// strike-through, the three headings) as format ranges. Parsed with libxml2's
// HTML parser: nothing is fetched, no entity is loaded, nothing is evaluated.
// No Tk here.
// Thread: any thread; pure functions (libxml2 keeps no state between calls
// that matters here).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/note_file.h"

namespace core {

/// How much of an HTML text the reader takes in.
struct HtmlLimits {
  std::size_t max_html_bytes = std::size_t{8} << 20;  // the HTML beyond is left out
  std::size_t max_text_bytes = std::size_t{1} << 20;  // the text stops there, at a character's end
  int max_depth = 256;  // elements nested deeper keep their text but add no format and no line break
};

/// What the reader left out to stay within its limits.
struct HtmlCuts {
  bool html = false;   // the HTML was longer than max_html_bytes
  bool depth = false;  // elements were nested deeper than max_depth
  bool text = false;   // the text was longer than max_text_bytes
  bool any() const { return html || depth || text; }
};

/// Formatted text read from HTML.
struct HtmlText {
  std::string text;                  // UTF-8, lines joined by "\n", no line break at the end
  std::vector<PlannedRange> ranges;  // every format range, positions as if the text began at "1.0"
                                     // (UTF-16 units per line, as Tk counts); never over a line break
  HtmlCuts cuts;
};

/// Reads `html` (UTF-8 unless a byte-order mark or a <meta> charset says otherwise; malformed UTF-8
/// becomes U+FFFD) into text and format ranges. b and strong are bold, i and em italic, u underline,
/// s, strike and del strike-through, h1–h3 the headings, also nested; a style attribute's font-weight,
/// font-style and text-decoration count too. Block elements (p, div, li, tr, the headings ...) and br
/// break lines, two paragraphs in a row are set apart by an empty line; everything else is text, white
/// space collapsed as a browser does outside pre. Scripts, styles, comments and the head are dropped.
/// Never throws; malformed HTML gives what the parser could make of it, and no text at all where
/// libxml2 cannot be opened (the caller then takes the plain text).
HtmlText read_html(std::string_view html, const HtmlLimits& limits = {});

/// Returns a one-line reason naming what read_html left out ("" when nothing was).
std::string describe_cuts(const HtmlCuts& cuts, const HtmlLimits& limits = {});

}  // namespace core
