// Which kind of input came last, keys or the pointer's buttons, seen before any binding can stop it.
#pragma once

#include <functional>

struct Tcl_Interp;
union _XEvent;

namespace tk {

/// The kinds of input an InputWatch reports.
enum class InputKind {
  key,      // a key was pressed
  pointer,  // a mouse button was pressed (the wheel's steps too, which X sends as buttons 4 and 5)
};

/// Calls a function for every key press and every button press that Tk handles, in any of its windows,
/// before the event's bindings run (a binding's `break` does not hide it). Events that `event generate`
/// sends count as well. Once `interp` is deleted the function is no longer called (the watch keeps the
/// interpreter's memory until it goes itself).
/// Thread: made, called back and destroyed on the thread that runs Tk.
class InputWatch {
 public:
  InputWatch(Tcl_Interp* interp, std::function<void(InputKind)> on_input);
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

 private:
  static int watch_event(void* data, union _XEvent* event);

  Tcl_Interp* interp_;
  std::function<void(InputKind)> on_input_;
};

}  // namespace tk
