// Frames and windows with a background colour that their transparent
// children follow.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

#include "widgets/style.h"

namespace widgets {

/// Creates a frame with the background given; `height` 0 leaves its height to its content.
void create_frame(Tcl_Interp* interp, const std::string& path, int height = 0,
                  std::string_view background = DEFAULT_BACKGROUND);

/// Marks a widget as transparent: it shows its parent's background, now and after every change.
void follow_parent_background(Tcl_Interp* interp, const std::string& path);

/// Sets the background of a frame or window and of every transparent widget inside it.
void set_background(Tcl_Interp* interp, const std::string& path, std::string_view color);

/// Returns the background colour of a widget.
std::string background_of(Tcl_Interp* interp, const std::string& path);

}  // namespace widgets
