// A text box: Tk's text widget with background and text colours.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

namespace widgets {

/// Creates a word-wrapping text box with the given background and the default text colour.
void create_text_box(Tcl_Interp* interp, const std::string& path, std::string_view background);

/// Sets a text box's background and text colour (the cursor takes the text colour).
void set_text_box_colors(Tcl_Interp* interp, const std::string& path, std::string_view background,
                         std::string_view text_color);

}  // namespace widgets
