// The interpreter's lifetime: Tcl and Tk loaded, and torn down again.
#pragma once

#include <functional>
#include <string_view>

struct Tcl_Interp;

namespace tk {

/// Creates a Tcl interpreter with Tk loaded (opens the display). Throws TclError with Tk's message.
/// Tk registers the application under `app_name` when given (one registration, where a later
/// "tk appname" would be a second with its round trips to the display), else under the executable's name.
Tcl_Interp* create_interp(const char* argv0 = nullptr, const char* app_name = nullptr);

/// Removes Tk's "send" command, which also unregisters the interpreter, so no other
/// program on the display can run scripts in it.
void disable_send(Tcl_Interp* interp);

/// Receives the message of a fault that escaped a callback or a timer.
using InternalErrorReporter = std::function<void(std::string_view message)>;

/// Routes every escaped fault (command callbacks through Tk's bgerror, timer actions) to
/// `report`, instead of Tk's dialog or std::terminate.
void report_background_errors(Tcl_Interp* interp, InternalErrorReporter report);

/// Passes one escaped fault to the reporter set by report_background_errors (stderr before that).
void report_internal_error(std::string_view message);

/// Sets the main window's class; Tk offers this only through its C API once the window exists.
void set_main_window_class(Tcl_Interp* interp, const char* window_class);

/// Runs `last_words` when the connection to the display is lost (the session ends), then ends the
/// process with the status it returns (1 if it throws): Xlib allows no return from there. `last_words`
/// may still read widgets' content (it lives in this process) but must not draw.
void on_display_lost(std::function<int()> last_words);

/// Destroys the main window if it still exists, then the interpreter.
void delete_interp(Tcl_Interp* interp);

}  // namespace tk
