// The interpreter's lifetime: Tcl and Tk loaded, and torn down again.
#pragma once

#include <tcl.h>

namespace tk {

/// Creates a Tcl interpreter with Tk loaded (opens the display). Throws TclError with Tk's message.
Tcl_Interp* create_interp(const char* argv0 = nullptr);

/// Destroys the main window if it still exists, then the interpreter.
void delete_interp(Tcl_Interp* interp);

}  // namespace tk
