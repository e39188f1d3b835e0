// A text box: Tk's text widget with background and text colours, select-all
// keys, and a slim scroll bar that shows only while the text overflows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

#include "widgets/style.h"

namespace widgets {

/// Creates a word-wrapping text box with the given background and text colour (the cursor takes the
/// text colour); Control+A and Command+A select its whole text.
void create_text_box(Tcl_Interp* interp, const std::string& path, std::string_view background,
                     std::string_view text_color = DEFAULT_TEXT_COLOR);

/// Sets a text box's background and text colour (the cursor takes the text colour), and its scroll bar's.
void set_text_box_colors(Tcl_Interp* interp, const std::string& path, std::string_view background,
                         std::string_view text_color);

/// Selects the whole text of a text box, leaving the cursor and the view where they are.
void select_all_text(Tcl_Interp* interp, const std::string& path);

/// Creates a vertical scroll bar at `scrollbar` for the (packed) text box at `path`. The bar is packed
/// beside the text, in the text's own container, only while the text is longer than the box.
void attach_scroll_bar(Tcl_Interp* interp, const std::string& path, const std::string& scrollbar);

/// Returns the scroll bar attached to a text box, or "" when it has none.
std::string scroll_bar_of(Tcl_Interp* interp, const std::string& path);

/// Returns the event patterns for `modifier` ("Control", "Command") with the letter key `letter`
/// (lower case), Shift held when `shift`, whether Caps Lock is on or off.
std::vector<std::string> letter_key_patterns(std::string_view modifier, char letter, bool shift);

}  // namespace widgets
