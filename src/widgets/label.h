// Labels with a text colour, drawn in their parent's background.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

namespace widgets {

/// Creates a transparent label; `font` "" takes the default font.
void create_label(Tcl_Interp* interp, const std::string& path, const std::string& text,
                  std::string_view text_color, const std::string& font = "");

/// Sets a label's text colour.
void set_label_text_color(Tcl_Interp* interp, const std::string& path, std::string_view color);

}  // namespace widgets
