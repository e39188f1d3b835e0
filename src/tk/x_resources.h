// The X server's resource database as the desktop set it (xrdb): the text of the root window's
// RESOURCE_MANAGER property.
#pragma once

#include <string>

struct Tcl_Interp;

namespace tk {

/// Returns the resource database's text on the display of `interp`'s main window ("" when the
/// display has none). Xlib read it when the display was opened, so this asks the server nothing.
/// Thread: the thread that runs Tk.
std::string x_resource_string(Tcl_Interp* interp);

}  // namespace tk
