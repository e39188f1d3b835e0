/*
 * Brings up an interpreter with Tk, tears it down, and gives faults and a lost display somewhere
 * to go. Errors from Tcl's bgerror and direct calls of report_internal_error meet in one reporter
 * for the whole process, so setting it for one interpreter replaces it for the others. The action
 * for a lost display is likewise one per process, and its handler exits without returning to Xlib.
 */
#include "tk/interp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <tk.h>

#include "tk/call.h"
#include "tk/callback.h"
#include "tk/error.h"

namespace tk {

namespace {
InternalErrorReporter& reporter() {
  static InternalErrorReporter current;
  return current;
}
}  // namespace

Tcl_Interp* create_interp(const char* argv0, const char* app_name) {
  static bool found = false;
  if (!found) {
    Tcl_FindExecutable(argv0);
    found = true;
  }
  Tcl_Interp* interp = Tcl_CreateInterp();
  // Tk names the application after the last part of the argv0 variable.
  if (app_name != nullptr) Tcl_SetVar2(interp, "argv0", nullptr, app_name, TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    // Copied out first, because the result belongs to the interpreter deleted next.
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    throw TclError(message);
  }
  return interp;
}

void disable_send(Tcl_Interp* interp) { Tcl_DeleteCommand(interp, "send"); }

void report_background_errors(Tcl_Interp* interp, InternalErrorReporter report) {
  reporter() = std::move(report);
  create_command(interp, "bgerror", [](const std::vector<std::string>& args) {
    report_internal_error(args.empty() ? "" : args[0]);
  });
}

void report_internal_error(std::string_view message) {
  if (reporter()) {
    reporter()(message);
    return;
  }
  // The precision bounds the output, since a string_view need not end in NUL.
  std::fprintf(stderr, "Pennywren internal error: %.*s\n", static_cast<int>(message.size()), message.data());
}

void set_main_window_class(Tcl_Interp* interp, const char* window_class) {
  Tk_Window main_window = Tk_MainWindow(interp);
  if (main_window != nullptr) Tk_SetClass(main_window, window_class);
}

namespace {
std::function<int()>& display_lost_action() {
  static std::function<int()> action;
  return action;
}

int display_lost(Display*) {
  // Xlib calls this once the connection is gone and ends the process if it
  // returns; the action saves what the user typed before that happens.
  static bool running = false;
  int status = 0;
  if (!running && display_lost_action()) {
    // Set before the action runs: if the action touches the dead connection and Xlib calls in
    // again, the nested call skips the action instead of starting it twice.
    running = true;
    try {
      status = display_lost_action()();
    } catch (...) {
      status = 1;
    }
  }
  // _Exit runs no atexit handlers or static destructors and may leave stdio buffers unwritten, so
  // they are flushed by hand.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

void on_display_lost(std::function<int()> last_words) {
  display_lost_action() = std::move(last_words);
  XSetIOErrorHandler(display_lost);
}

void delete_interp(Tcl_Interp* interp) {
  // The window goes first, while the interpreter can still run the scripts bound to its
  // destruction.
  if (Tk_MainWindow(interp) != nullptr) {
    try {
      call(interp, {"destroy", "."});
    } catch (const TclError&) {
      // Already on its way out.
    }
  }
  Tcl_DeleteInterp(interp);
}

}  // namespace tk
