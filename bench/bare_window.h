/* The baselines' main window, built with nothing but the Tcl/Tk C API: the
 * same title, geometry, toolbar, editor, settings view, named fonts,
 * scrolling frame and key bindings as the program, without its storage, JSON
 * or C++ layers. Shared by bare_tk, minimal_tk and the memory benchmark. */
#ifndef PENNYWREN_BENCH_BARE_WINDOW_H
#define PENNYWREN_BENCH_BARE_WINDOW_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Builds what the first paint shows: the titled, centred, fixed-size main window, the toolbar with its
/// nine flat buttons and the empty editor. Exits on a Tcl error.
void bare_first_paint(Tcl_Interp *interp);

/// Builds the rest of the program's window after bare_first_paint: the hidden settings view, the load
/// fonts, the key bindings, the hidden notes list, the delayed raise and the close handler. Exits on error.
void bare_rest_of_window(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif
