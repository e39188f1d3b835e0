// A text box: Tk's text widget with background and text colours, a select-all
// command, and a slim scroll bar that shows only while the text overflows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

#include "widgets/style.h"

namespace widgets {

/// The bind tag every text box has, right after its own tag and before Tk's Text class, so that a
/// `break` there stops Tk's own handling of a key. The program binds its keys for every text box
/// (select all) on it.
inline constexpr const char* TEXT_KEYS_TAG = "PwTextKeys";

/// The Tcl command that selects the whole text of the text box given as its one argument; it exists
/// once a text box was created.
inline constexpr const char* SELECT_ALL_COMMAND = "pw_select_all";

/// Creates a word-wrapping text box with the given background and text colour (the cursor takes the
/// text colour), with TEXT_KEYS_TAG among its bind tags and `padding` pixels between its edges and its text.
void create_text_box(Tcl_Interp* interp, const std::string& path, std::string_view background,
                     std::string_view text_color = DEFAULT_TEXT_COLOR, int padding = TEXT_BOX_PADDING);

/// Sets a text box's background and text colour (the cursor takes the text colour), and its scroll bar's.
void set_text_box_colors(Tcl_Interp* interp, const std::string& path, std::string_view background,
                         std::string_view text_color);

/// Selects the whole text of a text box, leaving the cursor and the view where they are.
void select_all_text(Tcl_Interp* interp, const std::string& path);

/// Creates a vertical scroll bar at `scrollbar` for the (packed) text box at `path`. The bar is packed
/// beside the text, in the text's own container, only while the text is longer than the box; it is
/// `width` pixels wide.
void attach_scroll_bar(Tcl_Interp* interp, const std::string& path, const std::string& scrollbar,
                       int width = SCROLL_BAR_WIDTH);

/// Returns the scroll bar attached to a text box, or "" when it has none.
std::string scroll_bar_of(Tcl_Interp* interp, const std::string& path);

/// Puts `tag` right after the widget's own tag in its bind tags, once: before its class's bindings,
/// which a `break` there keeps from running.
void add_bind_tag(Tcl_Interp* interp, const std::string& path, const char* tag);

/// Returns the event patterns for `modifier` ("Control", "Command") with the letter key `letter`
/// (lower case), Shift held when `shift`, whether Caps Lock is on or off.
std::vector<std::string> letter_key_patterns(std::string_view modifier, char letter, bool shift);

}  // namespace widgets
