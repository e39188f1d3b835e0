/* The full baseline for start-up and memory: the program's whole main window
 * (see bare_window.h) built with nothing but the Tcl/Tk C API, then Tk's own
 * event loop. */
#include <stdio.h>

#include <tcl.h>
#include <tk.h>

#include "bare_window.h"

int main(int argc, char **argv) {
  (void)argc;
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp *interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    fprintf(stderr, "bare_tk: %s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  bare_first_paint(interp);
  bare_rest_of_window(interp);
  Tk_MainLoop();
  return 0;
}
