/* The minimal baseline for start-up: only what the program's first paint
 * shows (the titled, centred, fixed-size main window, the toolbar with its
 * nine flat buttons and an empty editor), through the bare Tcl/Tk C API.
 * Nothing hidden, no fonts or bindings for later, no raise. */
#include <stdio.h>

#include <tcl.h>
#include <tk.h>

#include "bare_window.h"

int main(int argc, char **argv) {
  (void)argc;
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp *interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    fprintf(stderr, "minimal_tk: %s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  bare_first_paint(interp);
  Tk_MainLoop();
  return 0;
}
