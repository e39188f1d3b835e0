/*
 * Hooks a callback into Tk's generic event handlers, with the watch's own address as the handler's
 * data, so the object must stay in place while registered.
 */
#include "tk/input_watch.h"

#include <X11/Xlib.h>
#include <tk.h>

#include <exception>
#include <string>
#include <utility>

#include "tk/interp.h"

namespace tk {

int InputWatch::watch_event(void* data, XEvent* event) {
  auto* watch = static_cast<InputWatch*>(data);
  // Tcl_Preserve keeps this memory readable after the interpreter is deleted, so the test itself
  // is valid then.
  if (Tcl_InterpDeleted(watch->interp_)) return 0;
  try {
    if (event->type == KeyPress) watch->on_input_(InputKind::key);
    if (event->type == ButtonPress) watch->on_input_(InputKind::pointer);
  } catch (const std::exception& error) {
    report_internal_error(std::string("input watch: ") + error.what());
  }
  return 0;  // the event goes on to its bindings
}

InputWatch::InputWatch(Tcl_Interp* interp, std::function<void(InputKind)> on_input)
    : interp_(interp), on_input_(std::move(on_input)) {
  Tcl_Preserve(interp_);
  Tk_CreateGenericHandler(watch_event, this);
}

InputWatch::~InputWatch() {
  // Tk finds the handler by function and data together; both must match the constructor's.
  Tk_DeleteGenericHandler(watch_event, this);
  Tcl_Release(interp_);
}

}  // namespace tk
