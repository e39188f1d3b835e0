// A one-line banner across the bottom of a window, for a problem the user
// must see without a dialog.
#pragma once

#include <string>

struct Tcl_Interp;

namespace widgets {

/// Shows (or updates) the banner `path` with `text`, packed at the bottom of its window just after
/// `after` in packing order, so the view packed later shrinks by the banner's height.
void show_banner(Tcl_Interp* interp, const std::string& path, const std::string& after, const std::string& text);

/// Takes the banner away if it is shown.
void hide_banner(Tcl_Interp* interp, const std::string& path);

/// Returns the banner's text, or "" when it is not shown.
std::string banner_text(Tcl_Interp* interp, const std::string& path);

}  // namespace widgets
