// A one-line banner across the bottom of a window, for a problem the user
// must see without a dialog.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

namespace widgets {

/// Shows (or updates) the banner `path` with `text`, packed at the bottom of its window just after
/// `after` in packing order, so the view packed later shrinks by the banner's height.
void show_banner(Tcl_Interp* interp, const std::string& path, const std::string& after, const std::string& text);

/// Sets the banner's background and text colour. Makes the banner (not shown) when it is not there yet,
/// so that it comes in these colours; show_banner keeps them.
void color_banner(Tcl_Interp* interp, const std::string& path, std::string_view background, std::string_view text);

/// Takes the banner away if it is shown.
void hide_banner(Tcl_Interp* interp, const std::string& path);

/// Returns the banner's text, or "" when it is not shown.
std::string banner_text(Tcl_Interp* interp, const std::string& path);

}  // namespace widgets
