// A vertically scrolling frame: a canvas holding an inner frame, a scroll
// bar, and mouse-wheel scrolling over every widget inside it.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

namespace widgets {

/// The widgets that make up one scrolling frame; put content into `inner`.
struct ScrollFrame {
  std::string outer;      // the frame to pack
  std::string canvas;
  std::string scrollbar;
  std::string inner;      // parent of the content
  std::string wheel_tag;  // bind tag that scrolls the canvas with the wheel
};

/// Creates a scrolling frame at `path` (not packed).
ScrollFrame create_scroll_frame(Tcl_Interp* interp, const std::string& path);

/// Lets the mouse wheel scroll the frame while the pointer is over `child`.
void scroll_with_wheel(Tcl_Interp* interp, const ScrollFrame& frame, const std::string& child);

/// Sets the background of the whole scrolling frame and its transparent content; its bar takes the
/// background as its trough and a slider that stands out from it.
void set_scroll_frame_background(Tcl_Interp* interp, const ScrollFrame& frame, std::string_view color);

/// Colours a scroll bar drawn on `trough` beside text of `text`: the trough, a slider that stands out
/// from it by MIN_CONTROL_CONTRAST or more (slider_color), the same slider under the pointer, and a
/// flat frame and focus ring in the trough's colour. Throws tk::TclError.
void paint_scroll_bar(Tcl_Interp* interp, const std::string& bar, std::string_view trough, std::string_view text);

}  // namespace widgets
