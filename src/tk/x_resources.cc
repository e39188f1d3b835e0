/*
 * Reaches the resource text through the main window's display, and gives an empty string once that
 * window is gone.
 */
#include "tk/x_resources.h"

#include <X11/Xlib.h>
#include <tk.h>

namespace tk {

std::string x_resource_string(Tcl_Interp* interp) {
  Tk_Window main_window = Tk_MainWindow(interp);
  if (main_window == nullptr) return "";
  const char* resources = XResourceManagerString(Tk_Display(main_window));
  return resources != nullptr ? resources : "";
}

}  // namespace tk
