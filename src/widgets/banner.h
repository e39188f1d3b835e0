// A one-line banner across the bottom of a window, for a problem the user
// must see without a dialog.
#pragma once

#include <string>

struct Tcl_Interp;

namespace widgets {

/// Background of a banner: amber, readable with its own text colour whatever the theme around it.
inline constexpr const char* BANNER_BACKGROUND = "#FFD54F";
/// Text colour of a banner.
inline constexpr const char* BANNER_TEXT = "#1A1A1A";

/// Shows (or updates) the banner `path` with `text`, packed at the bottom of its window just after
/// `after` in packing order, so the view packed later shrinks by the banner's height.
void show_banner(Tcl_Interp* interp, const std::string& path, const std::string& after, const std::string& text);

/// Takes the banner away if it is shown.
void hide_banner(Tcl_Interp* interp, const std::string& path);

/// Returns the banner's text, or "" when it is not shown.
std::string banner_text(Tcl_Interp* interp, const std::string& path);

}  // namespace widgets
