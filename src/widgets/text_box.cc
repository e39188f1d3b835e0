#include "widgets/text_box.h"

#include "tk/call.h"
#include "widgets/style.h"

namespace widgets {

void create_text_box(Tcl_Interp* interp, const std::string& path, std::string_view background) {
  tk::call(interp, {"text", path, "-wrap", "word", "-background", background, "-foreground",
                    DEFAULT_TEXT_COLOR, "-insertbackground", DEFAULT_TEXT_COLOR, "-borderwidth", 0,
                    "-highlightthickness", 0, "-padx", 6, "-pady", 6, "-undo", 1, "-font", "TkTextFont"});
}

void set_text_box_colors(Tcl_Interp* interp, const std::string& path, std::string_view background,
                         std::string_view text_color) {
  tk::call(interp, {path, "configure", "-background", background, "-foreground", text_color,
                    "-insertbackground", text_color});
}

}  // namespace widgets
