// The interpreter's lifetime: Tcl and Tk loaded, and torn down again.
#pragma once

#include <tcl.h>

namespace tk {

/// Creates a Tcl interpreter with Tk loaded (opens the display). Throws TclError with Tk's message.
Tcl_Interp* create_interp(const char* argv0 = nullptr);

/// Removes Tk's "send" command, which also unregisters the interpreter, so no other
/// program on the display can run scripts in it.
void disable_send(Tcl_Interp* interp);

/// Sends errors that escape a callback to standard error as one line instead of Tk's dialog.
void report_background_errors(Tcl_Interp* interp);

/// Destroys the main window if it still exists, then the interpreter.
void delete_interp(Tcl_Interp* interp);

}  // namespace tk
