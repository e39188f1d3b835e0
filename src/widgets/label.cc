/*
 * Creates labels that take their parent's background and are marked to follow its later changes,
 * and recolours their text.
 */
#include "widgets/label.h"

#include "tk/call.h"
#include "widgets/frame.h"

namespace widgets {

void create_label(Tcl_Interp* interp, const std::string& path, const std::string& text,
                  std::string_view text_color, const std::string& font) {
  tk::call(interp, {"label", path, "-text", text, "-foreground", text_color, "-borderwidth", 0,
                    "-highlightthickness", 0});
  // Set only when given, so that an empty name leaves Tk's default font in place.
  if (!font.empty()) tk::call(interp, {path, "configure", "-font", font});
  follow_parent_background(interp, path);
}

void set_label_text_color(Tcl_Interp* interp, const std::string& path, std::string_view color) {
  tk::call(interp, {path, "configure", "-foreground", color});
}

}  // namespace widgets
